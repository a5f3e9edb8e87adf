#include "resources-server/src/ReleaseRequestHandler.h"

#include "resources-server/src/FileResponder.h"
#include "resources-server/src/Preconditions.h"
#include "resources-server/src/ResourcesAnswer.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>
#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/path.hpp>

#include <utility>
#include <iostream>

namespace fs = boost::filesystem;
using Poco::Net::HTTPRequest;
using Poco::Net::HTTPResponse;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

namespace Quorvel::Tools
{
namespace
{
int64_t SendText(HTTPServerResponse& response, HTTPResponse::HTTPStatus status,
                 const std::string& contentType, const std::string& body, bool head)
{
    response.setStatusAndReason(status);
    response.setContentType(contentType);
    response.setContentLength64(static_cast<int64_t>(body.size()));
    std::ostream& out = response.send();
    if (head)
        return 0;
    out << body;
    out.flush();
    return out ? static_cast<int64_t>(body.size()) : 0;
}

int64_t SendStatus(HTTPServerResponse& response, HTTPResponse::HTTPStatus status, bool head)
{
    return SendText(response, status, "text/plain",
                    HTTPResponse::getReasonForStatus(status) + "\n", head);
}

// A strong tag of an answer's bytes (FNV-1a), the same across restarts, so
// a cache revalidates an answer until a publish changes it.
std::string AnswerTag(const std::string& body)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : body)
    {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static const char Digits[] = "0123456789abcdef";
    std::string tag = "\"";
    for (int shift = 60; shift >= 0; shift -= 4)
        tag += Digits[(hash >> shift) & 0xf];
    return tag + "\"";
}

// The decoded path in segments; false when the target cannot be parsed.
bool SplitTarget(const std::string& target, std::vector<std::string>& segments)
{
    std::string path;
    try
    {
        path = Poco::URI(target).getPath();
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
    std::vector<std::string> parts;
    boost::split(parts, path, [](char c) { return c == '/'; });
    for (auto& part : parts)
        if (!part.empty())
            segments.push_back(part);
    return true;
}

bool IsResourcesRequest(const std::vector<std::string>& segments)
{
    return segments.size() == 6 && segments[0] == "api" && segments[1] == "resources";
}

// Hidden names, "." and ".." included, are never served; temporary files of
// a publish in progress are hidden too.
bool IsServableSegment(const std::string& segment)
{
    return segment.front() != '.' && segment.find('\0') == std::string::npos;
}
} // namespace

ReleaseRequestHandler::ReleaseRequestHandler(const ServeSettings& settings,
                                             std::function<void()> progress, TakeBody takeBody)
    : settings(settings),
      layout(settings.folder),
      progress(std::move(progress)),
      takeBody(std::move(takeBody))
{
}

void ReleaseRequestHandler::handleRequest(HTTPServerRequest& request,
                                          HTTPServerResponse& response)
{
    try
    {
        Answer(request, response);
    }
    catch (const std::exception& e)
    {
        note = std::string(" error=") + e.what();
        if (!response.sent())
            SendStatus(response, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, false);
    }
}

int64_t ReleaseRequestHandler::Answer(HTTPServerRequest& request, HTTPServerResponse& response)
{
    const bool head = request.getMethod() == HTTPRequest::HTTP_HEAD;
    if (request.getMethod() != HTTPRequest::HTTP_GET && !head)
    {
        response.set("Allow", "GET, HEAD");
        return SendStatus(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED, false);
    }
    std::vector<std::string> segments;
    if (!SplitTarget(request.getURI(), segments))
        return SendStatus(response, HTTPResponse::HTTP_BAD_REQUEST, head);
    if (IsResourcesRequest(segments))
        return AnswerResources(segments, request, response);
    return AnswerFile(segments, request, response);
}

int64_t ReleaseRequestHandler::AnswerResources(const std::vector<std::string>& segments,
                                               HTTPServerRequest& request,
                                               HTTPServerResponse& response)
{
    const std::string channel =
        ResourcesAnswer::ChooseChannel(layout, request.get(settings.affinityField, ""));
    if (!channel.empty())
        note = " channel=" + channel;
    std::vector<std::string> problems;
    const std::string body = ResourcesAnswer::Build(layout, channel, segments[2], segments[3],
                                                    segments[4], segments[5], problems);
    for (const auto& problem : problems)
        std::cerr << "resources-server: skipped unreadable answer " << problem << std::endl;
    // Answers change with every publish; caches must ask again, and the
    // channel field chooses the answer.
    response.set("Cache-Control", "no-cache");
    response.set("Vary", settings.affinityField);
    const std::string tag = AnswerTag(body);
    response.set("ETag", tag);
    switch (EvaluatePreconditions(request, tag, -1))
    {
    case Precondition::NotModified:
        response.setStatusAndReason(HTTPResponse::HTTP_NOT_MODIFIED);
        response.send();
        return 0;
    case Precondition::Failed:
        return SendText(response, HTTPResponse::HTTP_PRECONDITION_FAILED, "text/plain", "", false);
    case Precondition::Proceed:
        break;
    }
    return SendText(response, HTTPResponse::HTTP_OK, "application/json", body,
                    request.getMethod() == HTTPRequest::HTTP_HEAD);
}

int64_t ReleaseRequestHandler::AnswerFile(const std::vector<std::string>& segments,
                                          HTTPServerRequest& request,
                                          HTTPServerResponse& response)
{
    const bool head = request.getMethod() == HTTPRequest::HTTP_HEAD;
    fs::path file = settings.folder;
    for (const auto& segment : segments)
    {
        if (!IsServableSegment(segment))
            return SendStatus(response, HTTPResponse::HTTP_NOT_FOUND, head);
        file /= segment;
    }
    // Links are followed, but only to files that lie inside the folder.
    Platform::SendableFile opened =
        Platform::SendableFile::OpenInside(settings.folder.string(), file.string());
    if (!opened.IsOpen())
        return SendStatus(response, HTTPResponse::HTTP_NOT_FOUND, head);
    // A version's installer is never rewritten (a new one gets a new path),
    // so caches may keep it for good.
    if (ReleaseLayout::IsInstallerUrlPath(segments))
        response.set("Cache-Control", "public, max-age=31536000, immutable");
    return FileResponder::Send(std::move(opened), request, response, progress, takeBody);
}
} // namespace Quorvel::Tools
