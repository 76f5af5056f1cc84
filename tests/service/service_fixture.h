#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "platform/net/url_session.h"
#include "service/service_client.h"
#include "support/scripted_service.h"

// A client whose base address is a scripted service on an ephemeral port.
class ServiceFixture : public testing::Test {
protected:
    static double secondsSince(support::Clock::time_point start) {
        return std::chrono::duration<double>(support::Clock::now() - start).count();
    }

    support::ScriptedService service;
    service::ServiceClient client{service.base()};
};

// A client whose base address has nothing listening.
inline service::ServiceClient clientOfAbsentService() {
    return service::ServiceClient("http://127.0.0.1:" + std::to_string(support::unusedLoopbackPort()));
}
