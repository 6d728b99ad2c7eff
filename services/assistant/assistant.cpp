// The dispatcher: one table of actions, each reachable as a WebSocket action and as its HTTP path,
// and the fault switches applied on the way out.
#include "assistant/assistant.h"

#include <chrono>
#include <thread>

#include "assistant/platform.h"

namespace assistant {

using svc::Request;
using svc::Response;

namespace {

bool isLoopback(const std::string& peer) {
  return peer == "127.0.0.1" || peer == "::1" || peer == "::ffff:127.0.0.1";
}

Json queryObject(const Request& req) {
  Json out = Json::object();
  for (const auto& [k, v] : req.query) out[k] = v;
  return out;
}

std::string codeText(const Json& code) { return code.is_string() ? code.get<std::string>() : code.dump(); }

}  // namespace

Assistant::Assistant(const std::filesystem::path& dbPath) : store_(dbPath.string(), schemaMigrations()) {
  steps_ = {
      {"heartbeat", &Assistant::heartbeat},
      {"syncConfig", &Assistant::syncConfig},
      {"readCard", &Assistant::readCard},
      {"readECode", &Assistant::readECode},
      {"readCardAuth", &Assistant::readCardAuth},
      {"readIdCard", &Assistant::readIdCard},
      {"queryPsnInfo", &Assistant::queryPsnInfo},
      {"getPsnPriorityInfo", &Assistant::priorityInfo},
      {"queryPsnOpspReg", &Assistant::opspReg},
      {"queryPsnFixMedIn", &Assistant::psnFixMedIn},
      {"getFixMedIns", &Assistant::fixMedIns},
      {"outpatientRegistration", &Assistant::registration},
      {"outpatientRegistrationCancel", &Assistant::registrationCancel},
      {"outpatientMdtrtInfoUp", &Assistant::mdtrtInfoUp},
      {"outpatientFeeListUp", &Assistant::feeListUp},
      {"outpatientFeeListUpCancel", &Assistant::feeListUpCancel},
      {"outpatientPreSettlement", &Assistant::outpatientPreSettle},
      {"outpatientSettlement", &Assistant::outpatientSettle},
      {"outpatientCancelSettlement", &Assistant::outpatientCancel},
      {"preSettle", &Assistant::drugStorePreSettle},
      {"settle", &Assistant::drugStoreSettle},
      {"refund", &Assistant::drugStoreRevoke},
      {"goodsSell", &Assistant::goodsSell},
      {"querySetlInfo", &Assistant::querySetlInfo},
      {"reportForm", &Assistant::reportForm},
      {"queryDrgGrpRslt", &Assistant::drgGroupResults},
      {"settleContext", &Assistant::settleContext},
      {"settleRegister", &Assistant::settleRegister},
      {"settleMdtrtInfoUp", &Assistant::settleMdtrtInfoUp},
      {"settleFeeDetailUp", &Assistant::settleFeeDetailUp},
      {"settlePreSettle", &Assistant::settlePreSettle},
      {"settleSettle", &Assistant::settleSettle},
      {"settleCancel", &Assistant::settleCancel},
  };
  table_ = {
      {"syncConfig", "POST", "/chs/api/config/sync", nullptr},
      {"readCard", "POST", "/chs/api/readCard/readSSECardS", nullptr},
      {"readECode", "POST", "/chs/api/readCard/certificate", nullptr},
      {"readCardAuth", "POST", "/chs/api/readCard/readydSSECard", nullptr},
      {"readIdCard", "POST", "/chs/api/readCard/readIDcard", nullptr},
      {"queryPsnInfo", "POST", "/chs/api/psnInfo/queryPsnInfo", nullptr},
      {"getPsnPriorityInfo", "POST", "/chs/api/priorityInfo/getPsnPriorityInfo", nullptr},
      {"queryPsnOpspReg", "POST", "/chs/api/integratedQuery/queryPsnOpspReg", nullptr},
      {"queryPsnFixMedIn", "POST", "/chs/api/integratedQuery/queryPsnFixMedIn", nullptr},
      {"getFixMedIns", "POST", "/chs/api/fixMedIns/getFixMedIns", nullptr},
      {"outpatientRegistration", "POST", "/chs/api/outpatient/registration", nullptr},
      {"outpatientRegistrationCancel", "POST", "/chs/api/outpatient/registrationCancel", nullptr},
      {"outpatientMdtrtInfoUp", "POST", "/chs/api/outpatient/mdtrtInfoUp", nullptr},
      {"outpatientFeeListUp", "POST", "/chs/api/outpatient/feeListUp", nullptr},
      {"outpatientFeeListUpCancel", "POST", "/chs/api/outpatient/feeListUpCancel", nullptr},
      {"outpatientPreSettlement", "POST", "/chs/api/outpatient/preSettlement", nullptr},
      {"outpatientSettlement", "POST", "/chs/api/outpatient/saveSettlement", nullptr},
      {"outpatientCancelSettlement", "POST", "/chs/api/outpatient/cancelSettlement", nullptr},
      {"preSettle", "POST", "/chs/api/drugStore/settleAccountsPreB", nullptr},
      {"settle", "POST", "/chs/api/drugStore/settleAccountsB", nullptr},
      {"refund", "POST", "/chs/api/drugStore/settleRevokeB", nullptr},
      {"goodsSell", "POST", "/chs/api/goods/goodsSellA", nullptr},
      {"querySetlInfo", "POST", "/chs/api/integratedQuery/querySetlInfo", nullptr},
      {"reportForm", "POST", "/chs/api/reportForm/outpatient", nullptr},
      {"queryDrgGrpRslt", "POST", "/chs/api/drgApply/queryDrgGrpRsltListPage", nullptr},
      {"settleContext", "GET", "/chs/api/settle/outpatient/context", nullptr},
      {"settleRegister", "POST", "/chs/api/settle/outpatient/register", nullptr},
      {"settleCancel", "POST", "/chs/api/settle/outpatient/register/cancel", "REGISTER"},
      {"settleMdtrtInfoUp", "POST", "/chs/api/settle/outpatient/mdtrtInfoUp", nullptr},
      {"settleFeeDetailUp", "POST", "/chs/api/settle/outpatient/feeDetailUp", nullptr},
      {"settleCancel", "POST", "/chs/api/settle/outpatient/feeDetailUp/cancel", "FEE_DETAIL"},
      {"settlePreSettle", "POST", "/chs/api/settle/outpatient/preSettle", nullptr},
      {"settleSettle", "POST", "/chs/api/settle/outpatient/settle", nullptr},
      {"settleCancel", "POST", "/chs/api/settle/outpatient/settle/cancel", "SETTLE"},
  };
  seed();
}

Assistant::~Assistant() {
  // Delayed WebSocket replies run on threads of their own; they hold this object.
  while (pendingReplies_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool Assistant::knownAction(const std::string& action) const { return steps_.count(action) > 0; }

Answer Assistant::dispatch(const std::string& action, Json data, const CallContext& ctx) {
  auto it = steps_.find(action);
  if (it == steps_.end()) {
    Answer a;
    a.code = 404;
    a.message = "不支持的医保交易：" + action;
    a.result = nullptr;
    return a;
  }
  if (!data.is_object()) data = Json::object();
  try {
    std::lock_guard lock(mutex_);
    return (this->*(it->second))(data, ctx);
  } catch (const std::exception& e) {
    Answer a;
    a.code = 500;
    a.message = std::string("医保助手内部错误：") + e.what();
    a.result = nullptr;
    return a;
  }
}

std::optional<Fault> Assistant::faultFor(const std::string& action) {
  std::lock_guard lock(faultMutex_);
  auto it = faults_.find(action);
  if (it == faults_.end()) it = faults_.find("*");
  if (it == faults_.end()) return std::nullopt;
  return it->second;
}

Answer Assistant::run(const std::string& action, Json data, const CallContext& ctx, int delayMs) {
  // A settle step of one registration may run on one transport at a time.
  std::string key;
  if (action.rfind("settle", 0) == 0 && data.is_object())
    key = svc::asText(data.value("registrationId", Json()));
  if (!key.empty()) {
    std::lock_guard lock(inflightMutex_);
    auto it = inflight_.find(key);
    if (it != inflight_.end() && it->second.first != ctx.transport) {
      return settleFailure("CHS_CHANNEL_CONCURRENT_FORBIDDEN", "", stepOf(action, data), Json::array());
    }
    if (it == inflight_.end()) inflight_[key] = {ctx.transport, 0};
    ++inflight_[key].second;
  }
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  Answer a = dispatch(action, std::move(data), ctx);
  if (!key.empty()) {
    std::lock_guard lock(inflightMutex_);
    if (--inflight_[key].second == 0) inflight_.erase(key);
  }
  return a;
}

void Assistant::applyFault(const std::optional<Fault>& fault, Answer& a) {
  if (!fault) return;
  if (fault->code) {
    a.code = *fault->code;
    a.message = fault->message;
    a.file.clear();
  }
  if (fault->nullResult) {
    a.result = nullptr;
    a.file.clear();
  }
}

Response Assistant::httpCall(const Route& route, Request& req) {
  auto fault = faultFor(route.action);
  Json data;
  if (std::string(route.method) == "GET") {
    data = queryObject(req);
  } else if (req.body.empty()) {
    data = Json::object();
  } else {
    auto body = svc::jsonObjectBody(req);
    if (!body) return svc::fail(400, "请求体不是合法的 JSON 对象");
    data = std::move(*body);
  }
  // The path tells the kind of a cancellation; a cancelType in the body does not override it.
  if (route.cancelType) data["cancelType"] = route.cancelType;

  CallContext ctx{req.header("store-id"), "HTTP"};
  if (fault && fault->httpStatus) {
    if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    return Response::json(Json{{"code", fault->httpStatus}, {"message", "医保助手故障"}, {"result", nullptr}},
                          fault->httpStatus);
  }
  Answer a = run(route.action, std::move(data), ctx, fault ? fault->delayMs : 0);
  applyFault(fault, a);
  if (!a.file.empty()) return Response::attachment(a.fileName, std::move(a.file), "application/pdf");
  return Response::json(Json{{"code", a.code}, {"message", a.message}, {"result", a.result}});
}

void Assistant::onFrame(const std::shared_ptr<svc::WsConnection>& conn, const std::string& text) {
  Json frame = Json::parse(text, nullptr, false);
  if (frame.is_discarded() || !frame.is_object()) {
    // No request id to answer to; the reply still says what went wrong.
    conn->send(Json{
        {"requestId", nullptr}, {"code", "400"}, {"message", "请求帧不是合法的 JSON 对象"}, {"data", nullptr}}
                   .dump());
    return;
  }
  Json requestId = frame.value("requestId", Json());
  std::string action = svc::asText(frame.value("action", Json()));
  Json data = frame.value("data", Json::object());
  auto fault = faultFor(action);
  if (action == "syncConfig" && data.is_object()) {
    std::lock_guard lock(faultMutex_);
    sockets_[conn.get()] = svc::asText(data.value("storeId", Json()));
  }

  auto reply = [this, conn, requestId, action, data, fault]() {
    if (fault && fault->wsDrop) return;
    if (fault && fault->wsGarbage) {
      conn->send("{\"requestId\":" + requestId.dump() + ",\"code\":");
      return;
    }
    Answer a;
    if (!knownAction(action)) {
      a.code = "404";
      a.message = "不支持的医保动作：" + action;
      a.result = nullptr;
    } else {
      a = run(action, data, CallContext{storeIdOf(conn), "WS"}, fault ? fault->delayMs : 0);
      applyFault(fault, a);
    }
    // A file has no place in a frame; its answer says where to fetch it.
    if (!a.file.empty()) a.result = Json{{"fileName", a.fileName}, {"size", a.file.size()}};
    conn->send(
        Json{{"requestId", requestId}, {"code", codeText(a.code)}, {"message", a.message}, {"data", a.result}}
            .dump());
  };
  if (fault && fault->delayMs > 0) {
    ++pendingReplies_;
    std::thread([this, reply] {
      reply();
      --pendingReplies_;
    }).detach();
  } else {
    reply();
  }
}

std::string Assistant::storeIdOf(const std::shared_ptr<svc::WsConnection>& conn) {
  std::lock_guard lock(faultMutex_);
  auto it = sockets_.find(conn.get());
  return it == sockets_.end() ? std::string() : it->second;
}

svc::WsHandlers Assistant::socketHandlers() {
  svc::WsHandlers h;
  h.onOpen = [this](std::shared_ptr<svc::WsConnection> conn, const Request& req) {
    if (refuseUpgrade_.load()) {
      conn->close();
      return;
    }
    (void)req;
  };
  h.onMessage = [this](std::shared_ptr<svc::WsConnection> conn, const std::string& text) {
    onFrame(conn, text);
  };
  h.onClose = [this](std::shared_ptr<svc::WsConnection> conn) {
    std::lock_guard lock(faultMutex_);
    sockets_.erase(conn.get());
  };
  return h;
}

// The control call of the test harnesses. Only a loopback peer that is not a web page (pages
// always send Origin) may use it, so no page can switch the stand-in's behaviour.
Response Assistant::control(Request& req) {
  if (!isLoopback(req.peer) || !req.header("origin").empty()) return svc::fail(403, "仅限本机测试工具调用");
  auto body = svc::jsonObjectBody(req);
  if (!body) return svc::fail(400, "请求体不是合法的 JSON 对象");
  const Json& b = *body;
  // The harness reads what the page pushed, e.g. the institution settings of the last syncs.
  if (b.value("inspect", "") == "config") {
    Json configs = Json::array();
    auto q = store_.db().query("SELECT body FROM records WHERE kind = 'config' ORDER BY id");
    while (q.next()) configs.push_back(Json::parse(q.text(0)));
    return svc::ok(Json{{"configs", configs}});
  }
  std::lock_guard lock(faultMutex_);
  if (b.value("clear", false)) {
    faults_.clear();
    refuseUpgrade_ = false;
  }
  if (b.contains("refuseUpgrade")) refuseUpgrade_ = b.value("refuseUpgrade", false);
  if (b.contains("readerCard")) readerCard_ = svc::asText(b["readerCard"]);
  if (b.contains("scannedCode")) scannedCode_ = svc::asText(b["scannedCode"]);
  if (b.contains("faults")) {
    if (!b["faults"].is_object()) return svc::fail(400, "faults 须为对象");
    for (const auto& [action, f] : b["faults"].items()) {
      if (f.is_null()) {
        faults_.erase(action);
        continue;
      }
      if (!f.is_object() || (action != "*" && action != "heartbeat" && !knownAction(action))) {
        return svc::fail(400, "未知的动作：" + action);
      }
      Fault fault;
      if (f.contains("code")) fault.code = f["code"];
      fault.message = svc::asText(f.value("message", Json("")));
      fault.nullResult = f.value("nullResult", false);
      fault.httpStatus = f.value("httpStatus", 0);
      fault.delayMs = f.value("delayMs", 0);
      fault.wsDrop = f.value("wsDrop", false);
      fault.wsGarbage = f.value("wsGarbage", false);
      faults_[action] = fault;
    }
  }
  return svc::ok(Json{{"faults", faults_.size()}, {"refuseUpgrade", refuseUpgrade_.load()}});
}

void Assistant::routes(svc::Router& router) {
  for (const Route& r : table_) {
    router.add(r.method, r.path, [this, &r](Request& req) { return httpCall(r, req); });
  }
  router.add("POST", "/__control", [this](Request& req) { return control(req); });
}

}  // namespace assistant
