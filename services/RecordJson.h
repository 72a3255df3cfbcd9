#pragma once

#include <nlohmann/json.hpp>

#include "services/Port.h"

namespace tidewell {

// The keyed serialised form of the records: keys are the field names, an absent optional
// field is left out (and a missing or null one reads as absent), and an IP version is its
// text. Reading throws nlohmann::json::exception for a missing required key or a value of
// the wrong type, and std::invalid_argument for an IP version other than exactly "IPv4" or
// "IPv6" or a number that is not a whole number within its field's range.
void to_json(nlohmann::json& json, Port::IPVersion version);
void from_json(const nlohmann::json& json, Port::IPVersion& version);

void to_json(nlohmann::json& json, const DockerInfo& info);
void from_json(const nlohmann::json& json, DockerInfo& info);

void to_json(nlohmann::json& json, const ProcessInfo& info);
void from_json(const nlohmann::json& json, ProcessInfo& info);

void to_json(nlohmann::json& json, const Port& port);
void from_json(const nlohmann::json& json, Port& port);

}  // namespace tidewell
