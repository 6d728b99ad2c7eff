// Files: uploads into fixed folders under generated names, the uploaded files, and the demo images
// of the seed folder with the login page's list of them.
//
// The screens upload pictures only, so only raster pictures are taken, and only when their content
// starts as its type does: a script inside an SVG or an HTML page named .png never becomes a file
// of this server. Every file is served with nosniff and a policy that runs nothing.
//
// Pictures of identity cards (the IDCard and merchant folders) are private: they are answered to a
// request with a valid token of the merchant that uploaded them, or to a link signed by this server
// that expires. The screens show them with <img src>, which sends no token, so the server signs the
// links where it answers them (the upload, the institution and merchant records) and strips the
// signature where they are stored.
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "admin/admin.h"
#include "common/crypto.h"
#include "common/multipart.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

const std::set<std::string> kUploadFolders = {"avatar",        "userAvatar", "IDCard",
                                              "certification", "merchant",   "paymentVoucher"};

const std::set<std::string> kPrivateFolders = {"IDCard", "merchant"};
constexpr std::int64_t kLinkSeconds = 2 * kHourSeconds;

const std::map<std::string, std::string> kFileTypes = {
    {"png", "image/png"}, {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
    {"gif", "image/gif"}, {"webp", "image/webp"}, {"bmp", "image/bmp"},
};

// Whether the content begins as a file of that extension does.
bool signatureFits(const std::string& ext, const std::string& data) {
  auto starts = [&data](std::string_view magic, std::size_t at = 0) {
    return data.size() >= at + magic.size() && data.compare(at, magic.size(), magic) == 0;
  };
  if (ext == "png") return starts("\x89PNG\r\n\x1a\n");
  if (ext == "jpg" || ext == "jpeg") return starts("\xff\xd8\xff");
  if (ext == "gif") return starts("GIF87a") || starts("GIF89a");
  if (ext == "webp") return starts("RIFF") && starts("WEBP", 8);
  if (ext == "bmp") return starts("BM") && data.size() > 26;
  return false;
}

void guardHeaders(Response& res) {
  res.headers.emplace_back("X-Content-Type-Options", "nosniff");
  res.headers.emplace_back("Content-Security-Policy", "default-src 'none'; sandbox");
}

std::string linkSignature(const App& app, const std::string& path, std::int64_t expires) {
  return svc::sha256Hex(app.fileKey() + "\n" + path + "\n" + std::to_string(expires));
}

const std::string kFilesPath = "/upload/files/";

// The folder of a private file link ("" when the text is none), and where its query begins.
std::string privateFolderOf(const std::string& text, std::size_t& pathEnd) {
  auto at = text.find(kFilesPath);
  if (at == std::string::npos) return "";
  auto slash = text.find('/', at + kFilesPath.size());
  if (slash == std::string::npos) return "";
  std::string folder = text.substr(at + kFilesPath.size(), slash - at - kFilesPath.size());
  if (!kPrivateFolders.count(folder)) return "";
  pathEnd = text.find('?');
  if (pathEnd == std::string::npos) pathEnd = text.size();
  return folder;
}

template <typename F>
void eachText(Json& j, const F& f) {
  if (j.is_string()) {
    f(j.get_ref<std::string&>());
  } else if (j.is_structured()) {
    for (auto& v : j) eachText(v, f);
  }
}

std::string extensionOf(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  return ext;
}

std::optional<std::string> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Response upload(App& app, const Request& req, const Identity& who) {
  auto parts = svc::parseMultipart(req.header("content-type"), req.body);
  if (!parts) return badRequest("上传格式错误");
  const svc::FormPart* file = nullptr;
  std::string folder;
  for (const auto& p : *parts) {
    if (p.name == "file" && !p.fileName.empty()) file = &p;
    if (p.name == "folder") folder = p.data;
  }
  if (!file) return badRequest("请选择文件");
  if (!kUploadFolders.count(folder)) return badRequest("上传目录不允许");
  std::string ext = extensionOf(file->fileName);
  if (!kFileTypes.count(ext)) return badRequest("文件类型不支持");
  if (file->data.empty()) return badRequest("文件为空");
  if (!signatureFits(ext, file->data)) return badRequest("文件类型不支持");
  // The stored name is generated; the client's file name never becomes a path.
  std::string name = svc::randomHex(16) + "." + ext;
  auto dir = app.config().dataDir / "uploads" / folder;
  std::filesystem::create_directories(dir);
  auto tmp = dir / (name + ".part");
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(file->data.data(), static_cast<std::streamsize>(file->data.size()));
    if (!out) return fail(500, "文件保存失败");
  }
  std::filesystem::rename(tmp, dir / name);
  if (kPrivateFolders.count(folder))
    app.store().write([&](svc::Db& db) {
      db.run("INSERT INTO private_files (folder, name, merchant_id) VALUES (?, ?, ?)",
             {folder, name, who.merchantId});
    });
  Json link = app.config().publicBase + kFilesPath + folder + "/" + name;
  signFileLinks(app, link);
  return ok(link, "上传成功");
}

// The merchant that uploaded a private file. A file without a row was uploaded before the owners
// were kept, when a database held the first merchant alone.
std::int64_t fileOwner(App& app, const std::string& folder, const std::string& name) {
  auto q = app.store().db().query(
      "SELECT coalesce((SELECT merchant_id FROM private_files WHERE folder = ? AND name = ?), "
      "(SELECT min(merchant_id) FROM users), 0)",
      {folder, name});
  return q.next() ? q.integer(0) : 0;
}

// A private file: a valid token of the merchant that uploaded it, or a signed link that has not
// expired. nullopt when it may be served, else the refusal.
std::optional<Response> refusedFetch(App& app, const Request& req, const std::string& folder,
                                     const std::string& name) {
  if (!req.header("authorization").empty()) {
    auto who = app.identify(req);
    if (auto* err = std::get_if<Response>(&who)) return *err;
    if (std::get<Identity>(who).merchantId != fileOwner(app, folder, name))
      return fail(403, "无权访问该文件");
    return std::nullopt;
  }
  auto expires = svc::asInt(Json(req.queryValue("expires")));
  if (!expires || *expires < nowSeconds() ||
      req.queryValue("sign") != linkSignature(app, kFilesPath + folder + "/" + name, *expires))
    return fail(401, "登录已过期，请重新登录");
  return std::nullopt;
}

Response uploadedFile(App& app, const Request& req) {
  static const std::regex nameRule("^[0-9a-f]{32}\\.[a-z]{3,4}$");
  const std::string& folder = req.params.at("folder");
  const std::string& name = req.params.at("name");
  auto type = kFileTypes.find(extensionOf(name));
  // Files of other types stored before the check are not served.
  if (!kUploadFolders.count(folder) || !std::regex_match(name, nameRule) || type == kFileTypes.end())
    return fail(404, "文件不存在");
  if (kPrivateFolders.count(folder))
    if (auto refused = refusedFetch(app, req, folder, name)) return *refused;
  auto data = readFile(app.config().dataDir / "uploads" / folder / name);
  if (!data) return fail(404, "文件不存在");
  Response res = Response::text(200, std::move(*data), type->second);
  guardHeaders(res);
  if (kPrivateFolders.count(folder)) res.headers.emplace_back("Cache-Control", "private, no-store");
  return res;
}

Response demoImage(App& app, const Request& req) {
  static const std::regex nameRule("^[A-Za-z0-9_-]+\\.(svg|png)$");
  const std::string& name = req.params.at("name");
  if (!std::regex_match(name, nameRule)) return fail(404, "文件不存在");
  auto data = readFile(app.config().seedDir / "images" / name);
  if (!data) return fail(404, "文件不存在");
  Response res =
      Response::text(200, std::move(*data), extensionOf(name) == "svg" ? "image/svg+xml" : "image/png");
  guardHeaders(res);
  res.headers.emplace_back("Cache-Control", "max-age=3600");
  return res;
}

// The login page's logo (type 1) and carousel (type 2); asked before anyone has logged in.
Response imageList(App& app, const Request& req) {
  std::string type = req.queryValue("imageType");
  if (type != "1" && type != "2") return badRequest("图片类型错误");
  Json images = app.tree("images", Json::object());
  Json out = Json::array();
  for (const auto& name : images.value(type == "1" ? "logo" : "carousel", Json::array()))
    out.push_back(app.config().publicBase + "/static/" + name.get<std::string>());
  return ok(out);
}

}  // namespace

void signFileLinks(const App& app, Json& record) {
  const std::int64_t expires = nowSeconds() + kLinkSeconds;
  eachText(record, [&](std::string& text) {
    std::size_t pathEnd = 0;
    if (privateFolderOf(text, pathEnd).empty()) return;
    text.resize(pathEnd);
    std::string path = text.substr(text.find(kFilesPath));
    text += "?expires=" + std::to_string(expires) + "&sign=" + linkSignature(app, path, expires);
  });
}

void unsignFileLinks(Json& record) {
  eachText(record, [](std::string& text) {
    std::size_t pathEnd = 0;
    if (!privateFolderOf(text, pathEnd).empty()) text.resize(pathEnd);
  });
}

void filesRoutes(App& app, svc::Router& r) {
  route(r, app, "POST", "/upload/monofile", Access::User, upload);
  route(r, app, "GET", "/upload/files/:folder/:name", Access::Open, uploadedFile);
  route(r, app, "GET", "/static/:name", Access::Open, demoImage);
  route(r, app, "GET", "/merchant-api/v1/image/list", Access::Open, imageList);
}

}  // namespace business
