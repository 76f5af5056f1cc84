#pragma once

#include <mutex>

// The two facts of the service that the tray mirrors.
struct TrayFlags {
    bool masking = true;
    bool credentialProbeActive = false;
};

// Requests are served on several threads; every read and write goes through
// one lock so that a status answer never mixes two moments.
class StandinState {
public:
    explicit StandinState(TrayFlags initial) : flags_(initial) {}

    TrayFlags read() const {
        std::lock_guard lock(mutex_);
        return flags_;
    }

    void setMasking(bool on) {
        std::lock_guard lock(mutex_);
        flags_.masking = on;
    }

    void setCredentialProbeActive(bool on) {
        std::lock_guard lock(mutex_);
        flags_.credentialProbeActive = on;
    }

private:
    mutable std::mutex mutex_;
    TrayFlags flags_;
};
