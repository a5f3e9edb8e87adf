#pragma once

#include "resources-server/src/ExchangeSession.h"
#include "resources-server/src/ReportInbox.h"
#include "resources-server/src/RequestHead.h"

#include <Poco/Net/HTTPServerResponse.h>

#include <string>

namespace Quorvel::Tools
{
// The address updaters post their outcome reports to.
inline constexpr char ReportPath[] = "/api/reports";

// Whether a request target is the report address (a query aside).
bool IsReportTarget(const std::string& target);

// Answers a POST of one report: reads its body (by Content-Length, at most
// the report size) and hands it to the inbox. 204 when it was stored, 413
// for a body over the report size or without a length, 400 for one that is
// not a report of a known SKU, 429 when its address sent too many, 503 when
// it could not be stored, 405 for another method. The connection is closed
// after it; `note` says why a report was not stored, for the log line.
void AnswerReport(ReportInbox& inbox, const RequestHead& head, ExchangeSession& session,
                  const std::string& client, Poco::Net::HTTPServerResponse& response,
                  std::string& note);
} // namespace Quorvel::Tools
