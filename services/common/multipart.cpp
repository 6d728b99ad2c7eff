/*
 * Splits a multipart body into its parts by searching for the boundary named in the content type.
 * The same parameter reader serves that boundary and the names in a part's headers. Each turn of
 * the main loop starts with pos on a delimiter, takes headers up to the blank line, then data up
 * to the next delimiter. A malformed part discards the parts already read.
 */
#include "common/multipart.h"

#include <algorithm>
#include <cctype>

namespace svc {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Value of a parameter (name="value" or name=value) in a header such as Content-Disposition.
std::string headerParam(const std::string& header, const std::string& name) {
  std::size_t pos = 0;
  while ((pos = lower(header).find(name + "=", pos)) != std::string::npos) {
    // Must start the header or follow a space or semicolon: a search for name would otherwise stop
    // inside filename="a.txt".
    if (pos > 0 && header[pos - 1] != ' ' && header[pos - 1] != ';') {
      pos += name.size();
      continue;
    }
    pos += name.size() + 1;
    if (pos < header.size() && header[pos] == '"') {
      auto end = header.find('"', pos + 1);
      // Cut from the original header, so the value keeps its case; without a closing quote it runs
      // to the end.
      return header.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    }
    auto end = header.find(';', pos);
    return header.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  }
  return "";
}

}  // namespace

std::optional<std::vector<FormPart>> parseMultipart(const std::string& contentType, const std::string& body) {
  std::string boundary = headerParam(contentType, "boundary");
  if (boundary.empty() || boundary.size() > 200) return std::nullopt;
  const std::string delim = "--" + boundary;
  std::vector<FormPart> parts;
  std::size_t pos = body.find(delim);
  if (pos == std::string::npos) return std::nullopt;
  while (true) {
    pos += delim.size();
    if (body.compare(pos, 2, "--") == 0) return parts;  // closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;
    pos += 2;
    auto headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string::npos) return std::nullopt;
    FormPart part;
    std::size_t line = pos;
    while (line < headersEnd) {
      auto eol = body.find("\r\n", line);
      if (eol == std::string::npos || eol > headersEnd) eol = headersEnd;
      std::string h = body.substr(line, eol - line);
      auto colon = h.find(':');
      if (colon != std::string::npos) {
        std::string key = lower(h.substr(0, colon));
        std::string value = h.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "content-disposition") {
          part.name = headerParam(value, "name");
          part.fileName = headerParam(value, "filename");
        } else if (key == "content-type") {
          part.contentType = value;
        }
      }
      line = eol + 2;
    }
    std::size_t dataStart = headersEnd + 4;
    // The line break before a delimiter is not data: "ab\r\n--x" with boundary x yields "ab".
    auto next = body.find("\r\n" + delim, dataStart);
    if (next == std::string::npos) return std::nullopt;
    part.data = body.substr(dataStart, next - dataStart);
    parts.push_back(std::move(part));
    // Skips only the line break, leaving pos on the delimiter as the loop expects.
    pos = next + 2;
  }
}

}  // namespace svc
