#pragma once

// The names that instances without a host track name announce themselves with: "Quorvelle 1",
// "Quorvelle 2", ... Each instance keeps its name in its saved state, so it announces the same
// name when the session is opened again; the registry only keeps two live instances of one
// process from announcing the same name (a duplicated track copies its state).
//
// Thread: any (locks inside).

#include <mutex>
#include <set>
#include <string>

namespace quorvelle {

class InstanceNames {
public:
    static constexpr const char* kPrefix = "Quorvelle ";

    // The registry of this process's instances.
    static InstanceNames& shared();

    // Claims `preferred` when it is not empty and no other instance holds it, else the lowest
    // free "Quorvelle N". The caller releases what it claimed.
    std::string claim(const std::string& preferred);
    void release(const std::string& name);

private:
    std::mutex mutex_;
    std::set<std::string> taken_;  // guarded by mutex_
};

}  // namespace quorvelle
