/*
 * Hands the requests to the current view, which brings the panel to the front; without a view set,
 * nothing happens.
 */
#include "platform/rte/front.h"

#include "platform/rte/state.h"

namespace veld::rte {

void BringToFrontOnRequest(const FrontRequests& requests, int panel) {
    if (state().view != nullptr)
        state().view->watch_front_requests(requests, panel);
}

}  // namespace veld::rte
