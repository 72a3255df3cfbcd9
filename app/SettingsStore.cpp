/*
 * Stores each flag as a bool under its key in the user defaults and reads it back, using the
 * flag's default when nothing usable is stored.
 */
#include "app/SettingsStore.h"

#include "platform/UserDefaults.h"

namespace tidewell {

QString SettingsStore::keyOf(const Flag& flag)
{
    return QString::fromLatin1(flag.key.data(), static_cast<qsizetype>(flag.key.size()));
}

bool SettingsStore::load(const Flag& flag) const
{
    return defaults_.boolValue(keyOf(flag)).value_or(flag.defaultValue);
}

void SettingsStore::save(const Flag& flag, bool value)
{
    defaults_.setBool(keyOf(flag), value);
}

}  // namespace tidewell
