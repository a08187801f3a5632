// Ending the connection a refused request came on. The HTTP library gives handlers no hold on their
// connection and, after a handler returns, reads whatever is left of an unread body as the next
// request (a line without a break is read whole into memory). A refused body is therefore never
// left on a connection that stays open.
#pragma once

#include "http.hpp"

namespace svc {

// Marks the request's connection to end once its answer is written. Safe to call for any request
// of this server; the mark is for this request only.
void endConnection(const httplib::Request& req);

// Ends the connection if its request was marked: drops what has arrived unread and shuts the
// socket. Call from the server's logger, which runs on the request's thread after the answer is
// written (shutting it earlier would make the library drop the answer).
void finishConnection(const httplib::Request& req);

// Forgets a mark left by an earlier request on this thread; call as each request starts.
void forgetConnectionEnd();

}  // namespace svc
