/*
 * Chooses a request's lane: a probe by its own mark, whatever its method, others by method.
 */
#include "platform/net/transfer_lanes.h"

#include "platform/net/request_message.h"

namespace net {

LaneKind laneOf(const URLRequest& request) {
    if (request.lane == Lane::probe) return LaneKind::probe;
    return isReadMethod(request.httpMethod) ? LaneKind::read : LaneKind::command;
}

}  // namespace net
