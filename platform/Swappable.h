#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace tidewell {

// One process-wide instance of an interface that tests may replace: the default is made on
// first use, and install() puts another in its place and hands back the one it replaces (null
// when the default had not been made yet). Installing null brings the default back. Reading
// and installing may happen on any thread.
template <typename Interface, typename Default>
class Swappable {
public:
    static std::shared_ptr<Interface> shared()
    {
        const std::lock_guard lock(mutex());
        auto& current = instance();
        if (!current) {
            current = std::make_shared<Default>();
        }
        return current;
    }

    static std::shared_ptr<Interface> install(std::shared_ptr<Interface> replacement)
    {
        const std::lock_guard lock(mutex());
        return std::exchange(instance(), std::move(replacement));
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex lock;
        return lock;
    }
    static std::shared_ptr<Interface>& instance()
    {
        static std::shared_ptr<Interface> current;
        return current;
    }
};

}  // namespace tidewell
