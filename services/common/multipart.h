// multipart/form-data bodies, as browsers send file uploads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace svc {

struct FormPart {
  std::string name;
  std::string fileName;  // empty for plain fields
  std::string contentType;
  std::string data;
};

// nullopt when the content type has no boundary or the body is not well formed.
std::optional<std::vector<FormPart>> parseMultipart(const std::string& contentType, const std::string& body);

}  // namespace svc
