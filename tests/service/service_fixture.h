#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "platform/net/url_session.h"
#include "service/service_client.h"
#include "support/scripted_service.h"

// A client whose base address is a scripted service on an ephemeral port.
class ServiceFixture : public testing::Test {
protected:
    static double secondsSince(support::Clock::time_point start) {
        return std::chrono::duration<double>(support::Clock::now() - start).count();
    }

    std::size_t requestCount(std::string_view target) const {
        std::size_t count = 0;
        for (const auto& request : service.requests()) count += request.target == target;
        return count;
    }

    support::ScriptedService service;
    service::ServiceClient client{service.base()};
};

// Resolves when the probe has let go of its callback: true when it was called.
class ProbeVerdict {
public:
    std::function<void()> callback() {
        return [flag = std::make_shared<Flag>(promise_)] { flag->unhealthy = true; };
    }

    std::optional<bool> unhealthyWithin(std::chrono::seconds limit) {
        auto future = promise_->get_future();
        if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
        return future.get();
    }

private:
    struct Flag {
        explicit Flag(std::shared_ptr<std::promise<bool>> promise) : promise(std::move(promise)) {}
        ~Flag() { promise->set_value(unhealthy); }
        std::shared_ptr<std::promise<bool>> promise;
        bool unhealthy = false;
    };
    std::shared_ptr<std::promise<bool>> promise_ = std::make_shared<std::promise<bool>>();
};

// A client whose base address has nothing listening.
inline service::ServiceClient clientOfAbsentService() {
    return service::ServiceClient("http://127.0.0.1:" + std::to_string(support::unusedLoopbackPort()));
}
