#include "services/RecordJson.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tidewell {

namespace {

template <typename T>
void putOptional(nlohmann::json& json, const char* key, const std::optional<T>& value)
{
    if (value) {
        json[key] = *value;
    }
}

template <typename T>
std::optional<T> getOptional(const nlohmann::json& json, const char* key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        return std::nullopt;
    }
    return found->template get<T>();
}

template <typename Int>
Int getInteger(const nlohmann::json& json, const char* key)
{
    const nlohmann::json& value = json.at(key);
    const auto outOfRange = [key] {
        return std::invalid_argument(std::string("\"") + key + "\" must be a whole number within range");
    };
    if (!value.is_number()) {
        // The library would read a boolean as 0 or 1.
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
                                                 &value);
    }
    if (value.is_number_float()) {
        // A whole number written as a float is taken; a fraction, or a value outside Int (whose
        // conversion would be undefined), is not. Both bounds are powers of two, exact in a double.
        const double number = value.get<double>();
        constexpr auto lowest = static_cast<double>(std::numeric_limits<Int>::min());
        if (!(number >= lowest && number < -lowest) || std::trunc(number) != number) {
            throw outOfRange();
        }
        return static_cast<Int>(number);
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            throw outOfRange();
        }
        return static_cast<Int>(number);
    }
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<Int>::min() || number > std::numeric_limits<Int>::max()) {
        throw outOfRange();
    }
    return static_cast<Int>(number);
}

}  // namespace

void to_json(nlohmann::json& json, Port::IPVersion version)
{
    json = std::string(toString(version));
}

void from_json(const nlohmann::json& json, Port::IPVersion& version)
{
    const auto parsed = ipVersionFromString(json.get<std::string>());
    if (!parsed) {
        throw std::invalid_argument("an IP version must be \"IPv4\" or \"IPv6\"");
    }
    version = *parsed;
}

void to_json(nlohmann::json& json, const DockerInfo& info)
{
    json = nlohmann::json::object();
    json["containerID"] = info.containerID;
    json["containerName"] = info.containerName;
    json["imageName"] = info.imageName;
    putOptional(json, "portMapping", info.portMapping);
    json["isOrbStack"] = info.isOrbStack;
}

void from_json(const nlohmann::json& json, DockerInfo& info)
{
    DockerInfo read;
    read.containerID = json.at("containerID").get<std::string>();
    read.containerName = json.at("containerName").get<std::string>();
    read.imageName = json.at("imageName").get<std::string>();
    read.portMapping = getOptional<std::string>(json, "portMapping");
    read.isOrbStack = json.at("isOrbStack").get<bool>();
    info = std::move(read);
}

void to_json(nlohmann::json& json, const ProcessInfo& info)
{
    json = nlohmann::json::object();
    json["pid"] = info.pid;
    json["name"] = info.name;
    putOptional(json, "path", info.path);
    json["user"] = info.user;
    putOptional(json, "command", info.command);
    json["isSystemProcess"] = info.isSystemProcess;
    putOptional(json, "dockerInfo", info.dockerInfo);
}

void from_json(const nlohmann::json& json, ProcessInfo& info)
{
    ProcessInfo read;
    read.pid = getInteger<std::int32_t>(json, "pid");
    read.name = json.at("name").get<std::string>();
    read.path = getOptional<std::string>(json, "path");
    read.user = json.at("user").get<std::string>();
    read.command = getOptional<std::string>(json, "command");
    read.isSystemProcess = json.at("isSystemProcess").get<bool>();
    read.dockerInfo = getOptional<DockerInfo>(json, "dockerInfo");
    info = std::move(read);
}

void to_json(nlohmann::json& json, const Port& port)
{
    json = nlohmann::json::object();
    json["number"] = port.number;
    json["address"] = port.address;
    json["state"] = port.state;
    json["ipVersion"] = port.ipVersion;
    putOptional(json, "processInfo", port.processInfo);
}

void from_json(const nlohmann::json& json, Port& port)
{
    Port read;
    read.number = getInteger<std::int64_t>(json, "number");
    read.address = json.at("address").get<std::string>();
    read.state = json.at("state").get<std::string>();
    read.ipVersion = json.at("ipVersion").get<Port::IPVersion>();
    read.processInfo = getOptional<ProcessInfo>(json, "processInfo");
    port = std::move(read);
}

}  // namespace tidewell
