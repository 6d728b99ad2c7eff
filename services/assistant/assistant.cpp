// The dispatcher: one table of actions, each reachable as a WebSocket action and as its HTTP path,
// and the fault switches applied on the way out.
#include "assistant/assistant.h"

#include <chrono>
#include <thread>

#include "assistant/platform.h"
#include "common/clock.h"

namespace assistant {

using svc::Request;
using svc::Response;

namespace {

bool isLoopback(const std::string& peer) {
  return peer == "127.0.0.1" || peer == "::1" || peer == "::ffff:127.0.0.1";
}

// Gives a GET request the same object form as a POST body, so a step need not know how it was
// called. Nothing is converted to numbers here.
Json queryObject(const Request& req) {
  Json out = Json::object();
  for (const auto& [k, v] : req.query) out[k] = v;
  return out;
}

// Dumping a string would put quotes around it, so text is taken out directly; the number 404
// becomes the text 404.
std::string codeText(const Json& code) { return code.is_string() ? code.get<std::string>() : code.dump(); }

}  // namespace

// The store is opened with its migrations before the body runs, and seeding comes last.
Assistant::Assistant(const std::filesystem::path& dbPath, const std::filesystem::path& seedDir)
    : store_(dbPath.string(), schemaMigrations()) {
  // Both transports find their step here by name. The values are member pointers with one common
  // signature, which dispatch calls. A row in table_ must name an action listed here, or its path
  // answers with code 404.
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
  // A row holds action, method, path and the cancel kind. heartbeat has no row, so it is reachable
  // over the socket only. settleCancel has three: one step serves three paths, told apart by the
  // cancelType that httpCall writes into the data. routes keeps references to these rows, so the
  // table must not change afterwards.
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
  seed(seedDir);
}

Assistant::~Assistant() = default;

// The functions here only read steps_ once the constructor has filled it, so this lookup takes no
// lock.
bool Assistant::knownAction(const std::string& action) const { return steps_.count(action) > 0; }

// Settle steps report failures through settleFailure and take part in the busy check of claimSlot.
// The prefix must stand at the start: settlePreSettle counts, preSettle and outpatientSettlement
// do not.
bool Assistant::isSettleStep(const std::string& action) const {
  // "settle" alone is the drugstore settlement, an atomic transaction.
  return action.size() > 6 && action.rfind("settle", 0) == 0 && knownAction(action);
}

Answer Assistant::internalError(const std::string& action, const Json& data, const std::string& detail) {
  // The detail is for the log only: an exception text tells a caller nothing it can act on.
  svc::logLine(nowText() + " assistant error in " + svc::logSafe(action) + ": " + svc::logSafe(detail));
  // A settle step must fail in the form its callers read, with the step and the list of completed
  // ones; other actions get a plain refusal with code 500.
  if (isSettleStep(action))
    return settleFailure("CHS_INTERNAL_ERROR", "", stepOf(action, data), Json::array());
  return refused("医保助手内部错误", 500);
}

// Looks up the step, runs it under the lock and turns exceptions into answers, so that an error
// inside a step reaches the caller in the form fitting the action.
Answer Assistant::dispatch(const std::string& action, Json data, const CallContext& ctx) {
  auto it = steps_.find(action);
  if (it == steps_.end()) {
    Answer a;
    a.code = 404;
    a.message = "不支持的医保交易：" + action;
    a.result = nullptr;
    return a;
  }
  // Steps may rely on getting an object; null, a list or a plain value is replaced with an empty
  // one.
  if (!data.is_object()) data = Json::object();
  try {
    // One lock for the whole step: steps from both transports run one after another. Delays are
    // slept outside it, so a slow answer does not hold up the others.
    std::lock_guard lock(mutex_);
    return (this->*(it->second))(data, ctx);
  } catch (const BadInput& e) {
    // Plain actions answer 400 with the step's own text, or with the catalogue message when the
    // exception carries none.
    if (!isSettleStep(action))
      return refused(e.answer.empty() ? catalogueMessage("CHS_COMMON_PARAM_INVALID") : e.answer, 400);
    Json done = Json::array();
    // A rejected input does not undo earlier steps, so the answer lists those the registration's
    // context has recorded. Without such a record the list stays empty.
    if (auto c = record("context", svc::asText(data.value("registrationId", Json())))) {
      done = c->value("completedSteps", Json::array());
    }
    return settleFailure("CHS_COMMON_PARAM_INVALID", e.answer, stepOf(action, data), done);
  } catch (const std::exception& e) {
    return internalError(action, data, e.what());
  }
}

// Returns a copy, so a control call made later cannot change the fault a running request works
// with.
std::optional<Fault> Assistant::faultFor(const std::string& action) {
  std::lock_guard lock(faultMutex_);
  auto it = faults_.find(action);
  // The star entry is a fallback, not an addition: an action with its own entry ignores it
  // completely.
  if (it == faults_.end()) it = faults_.find("*");
  if (it == faults_.end()) return std::nullopt;
  return it->second;
}

// Hands out the switch and counts its use in the same locked step, so two registrations at once
// cannot both take the last one.
std::optional<RegisterSwitch> Assistant::takeRegisterSwitch() {
  std::lock_guard lock(faultMutex_);
  if (!registerSwitch_) return std::nullopt;
  RegisterSwitch s = *registerSwitch_;
  // A count of 0 means no limit. With 2, the first call lowers it to 1, the second to 0 and
  // removes the switch, and the third gets nothing.
  if (registerSwitch_->times > 0 && --registerSwitch_->times == 0) registerSwitch_.reset();
  return s;
}

// Marks a registration as busy for one transport until the returned hold goes away. No value means
// the other transport has it. An empty hold means there was nothing to claim, and the caller
// carries on.
std::optional<Assistant::SlotHold> Assistant::claimSlot(const std::string& action, const Json& data,
                                                        const std::string& transport) {
  if (!isSettleStep(action) || !data.is_object()) return SlotHold();
  std::string key = svc::asText(data.value("registrationId", Json()));
  // Without a registration id there is nothing to tell calls apart by, so such calls do not block
  // each other.
  if (key.empty()) return SlotHold();
  std::lock_guard lock(inflightMutex_);
  auto it = inflight_.find(key);
  // Only a different transport is turned away. If a socket frame holds registration 42, a second
  // frame raises the count to 2, while an HTTP call for 42 is refused until both have let go.
  if (it != inflight_.end() && it->second.first != transport) return std::nullopt;
  auto& entry = inflight_[key];
  entry.first = transport;
  ++entry.second;
  // The shared hold lets a delayed reply keep the claim after the function that made it has
  // returned.
  return std::make_shared<Slot>(this, key);
}

// Gives back one claim. It takes inflightMutex_ itself, so a hold must not be dropped by code that
// already has that lock.
Assistant::Slot::~Slot() {
  std::lock_guard lock(owner->inflightMutex_);
  auto it = owner->inflight_.find(key);
  // The entry is erased at zero rather than kept, as its mere presence with a transport name would
  // block the other one.
  if (it != owner->inflight_.end() && --it->second.second <= 0) owner->inflight_.erase(it);
}

// Runs a step and then bends its answer as the switches ask. Used by both transports.
Answer Assistant::perform(const std::string& action, Json data, const CallContext& ctx,
                          const std::optional<Fault>& fault) {
  // Thrown before dispatch, so the step does not run and dispatch's own handlers do not see it.
  // onFrame catches it itself; httpCall lets it pass to its caller.
  if (fault && fault->raise) throw std::runtime_error("fault switch: " + action + " throws");
  Answer a = dispatch(action, std::move(data), ctx);
  // The step has really run by now, so a forced error code does not undo what it stored.
  applyFault(fault, a);
  return a;
}

void Assistant::applyFault(const std::optional<Fault>& fault, Answer& a) {
  if (!fault) return;
  if (fault->code) {
    a.code = *fault->code;
    a.message = fault->message;
    // The file has to go too: httpCall sends an attachment whenever one is present, and the forced
    // code would be lost.
    a.file.clear();
  }
  if (fault->nullResult) {
    // Applied on its own, this leaves code and message as the step set them.
    a.result = nullptr;
    a.file.clear();
  }
}

// Serves one table row: collects the input, applies the transport faults, claims the registration,
// runs the step and wraps the answer.
Response Assistant::httpCall(const Route& route, Request& req) {
  // Read once at the start, so the whole request follows one setting even if the switches change
  // meanwhile.
  auto fault = faultFor(route.action);
  Json data;
  // A GET takes its input from the query; otherwise an empty body counts as an empty object, and
  // only a body that is present but no JSON object is refused.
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
  // An outage of the HTTP layer itself: it answers after the delay, before any claim is made or
  // step is run, so nothing is stored.
  if (fault && fault->httpStatus) {
    if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    return Response::json(Json{{"code", fault->httpStatus}, {"message", "医保助手故障"}, {"result", nullptr}},
                          fault->httpStatus);
  }
  // Kept in a local variable, so the registration stays busy through the delay and the step until
  // this function returns.
  auto slot = claimSlot(route.action, data, ctx.transport);
  if (!slot) {
    Answer busy =
        settleFailure("CHS_CHANNEL_CONCURRENT_FORBIDDEN", "", stepOf(route.action, data), Json::array());
    return Response::json(Json{{"code", busy.code}, {"message", busy.message}, {"result", busy.result}});
  }
  // An HTTP delay holds its serving thread, as a slow platform would.
  if (fault && fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
  // The data is moved away here; the busy answer above, which still needs it, has already returned
  // by then.
  Answer a = perform(route.action, std::move(data), ctx, fault);
  if (!a.file.empty()) return Response::attachment(a.fileName, std::move(a.file), "application/pdf");
  return Response::json(Json{{"code", a.code}, {"message", a.message}, {"result", a.result}});
}

namespace {

// Builds the text of a reply. The code always goes out as a string, whereas the HTTP answers keep
// the type it has. Invalid UTF-8 in a value is replaced, since the default for dumping is to
// throw.
std::string frameText(const Json& requestId, const Json& code, const std::string& message, const Json& data) {
  return Json{{"requestId", requestId}, {"code", codeText(code)}, {"message", message}, {"data", data}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
}

// The requestId of a frame too deep to take: the parse keeps the top level's plain values only, so
// nothing deep is ever built.
Json shallowRequestId(const std::string& text) {
  // Returning false drops what was just read. Members of the top object arrive at depth 1 and are
  // kept, while the contents of nested containers lie deeper and are dropped. The last argument
  // makes bad text give a discarded value instead of an exception.
  Json top = Json::parse(
      text, [](int depth, Json::parse_event_t, Json&) { return depth <= 1; }, false);
  if (!top.is_object() || !top.contains("requestId")) return nullptr;
  const Json& id = top["requestId"];
  // Only text or a number is echoed; an id of another type comes back as null.
  return id.is_string() || id.is_number() ? id : Json();
}

}  // namespace

// Handles one socket message: checks it, claims the registration, and answers now or after the
// fault's delay. Bad frames are answered as well, so the page is not left waiting.
void Assistant::onFrame(const std::shared_ptr<svc::WsConnection>& conn, const std::string& text) {
  // The same bound as every HTTP body, before anything parses the frame; the socket stays open.
  if (svc::jsonDeeperThan(text, svc::kJsonDepthLimit)) {
    conn->send(frameText(shallowRequestId(text), "400", "请求内容嵌套层级过深", nullptr));
    return;
  }
  // Parsing without exceptions; a failure shows as a discarded value, tested next.
  Json frame = Json::parse(text, nullptr, false);
  if (frame.is_discarded() || !frame.is_object()) {
    // No request id to answer to; the reply still says what went wrong.
    conn->send(frameText(nullptr, "400", "请求帧不是合法的 JSON 对象", nullptr));
    return;
  }
  Json requestId = frame.value("requestId", Json());
  std::string action = svc::asText(frame.value("action", Json()));
  Json data = frame.value("data", Json::object());
  auto fault = faultFor(action);
  // Noted before the reply is made, so this syncConfig already runs with its own store id, as do
  // later actions on the socket. faultMutex_ guards sockets_ as well as the switches.
  if (action == "syncConfig" && data.is_object()) {
    std::lock_guard lock(faultMutex_);
    sockets_[conn.get()] = svc::asText(data.value("storeId", Json()));
  }
  // Claimed now, not when a delayed reply runs: the registration is busy from the frame on.
  auto slot = claimSlot(action, data, "WS");

  // Captured by value because the reply may run after this function has returned. The shared
  // pointer keeps the connection object alive and the hold keeps the registration busy; the
  // Assistant itself is held by a bare pointer and must outlive pending replies.
  auto reply = [this, conn, requestId, action, data, fault, slot]() {
    // Neither the dropped nor the garbled reply runs the step, so nothing is stored in these two
    // cases.
    if (fault && fault->wsDrop) return;
    if (fault && fault->wsGarbage) {
      // Breaks off in the middle of the object on purpose: the frame cannot be parsed, though its
      // request id can still be read by eye.
      conn->send("{\"requestId\":" + requestId.dump() + ",\"code\":");
      return;
    }
    Answer a;
    // Unknown actions are answered before perform, so a star fault cannot change their code or
    // result. Its delay, drop and garbage switches still apply to them.
    if (!knownAction(action)) {
      a.code = "404";
      a.message = "不支持的医保动作：" + action;
      a.result = nullptr;
    } else if (!slot) {
      a = settleFailure("CHS_CHANNEL_CONCURRENT_FORBIDDEN", "", stepOf(action, data), Json::array());
    } else {
      try {
        // The store id is looked up when the reply runs, not when the frame came in, so a
        // syncConfig received during a delay counts. The data is copied, as the handler below
        // still needs it.
        a = perform(action, data, CallContext{storeIdOf(conn), "WS"}, fault);
      } catch (const std::exception& e) {
        // An exception leaving this lambda would reach the timer or socket code instead of the
        // page, so it becomes an ordinary answer here.
        a = internalError(action, data, e.what());
      }
    }
    // A file has no place in a frame; its answer says where to fetch it.
    if (!a.file.empty()) a.result = Json{{"fileName", a.fileName}, {"size", a.file.size()}};
    conn->send(frameText(requestId, a.code, a.message, a.result));
  };
  if (fault && fault->delayMs > 0) {
    // The move takes the captured hold along, so the registration is freed only when the timer
    // lets go of the reply.
    conn->after(std::chrono::milliseconds(fault->delayMs), std::move(reply));
  } else {
    reply();
  }
}

// A connection that has sent no syncConfig, or is already closed, gives an empty store id.
std::string Assistant::storeIdOf(const std::shared_ptr<svc::WsConnection>& conn) {
  std::lock_guard lock(faultMutex_);
  auto it = sockets_.find(conn.get());
  return it == sockets_.end() ? std::string() : it->second;
}

// The handlers hold a bare pointer to this object, so it must live as long as the socket server
// uses them.
svc::WsHandlers Assistant::socketHandlers() {
  svc::WsHandlers h;
  h.onOpen = [this](const std::shared_ptr<svc::WsConnection>& conn, const Request& req) {
    // By now the connection is open, so refusing means closing it at once. The flag is read
    // without faultMutex_.
    if (refuseUpgrade_.load()) {
      conn->close();
      return;
    }
    (void)req;
  };
  h.onMessage = [this](const std::shared_ptr<svc::WsConnection>& conn, const std::string& text) {
    onFrame(conn, text);
  };
  h.onClose = [this](const std::shared_ptr<svc::WsConnection>& conn) {
    std::lock_guard lock(faultMutex_);
    // The key is the connection's address, which a later connection may be given again; a leftover
    // entry would hand it the wrong store id.
    sockets_.erase(conn.get());
  };
  return h;
}

// The control call of the test harnesses. Only a loopback peer that is not a web page (pages
// always send Origin) may use it, so no page can switch the stand-in's behaviour.
Response Assistant::control(Request& req) {
  // Checked before the body is even parsed, so other callers get the same answer whatever they
  // send.
  if (!isLoopback(req.peer) || !req.header("origin").empty()) return svc::fail(403, "仅限本机测试工具调用");
  auto body = svc::jsonObjectBody(req);
  if (!body) return svc::fail(400, "请求体不是合法的 JSON 对象");
  const Json& b = *body;
  // The harness is trusted with behaviour, not with types: a wrong type is an error, never a throw.
  auto flag = [](const Json& o, const char* name) { return o.contains(name) && o[name] == true; };
  // The harness reads what the page pushed, e.g. the institution settings of the last syncs.
  if (svc::asText(b.value("inspect", Json())) == "config") {
    Json configs = Json::array();
    auto q = store_.db().query("SELECT body FROM records WHERE kind = 'config' ORDER BY id");
    while (q.next()) configs.push_back(Json::parse(q.text(0)));
    return svc::ok(Json{{"configs", configs}});
  }
  // Held to the end, so that requests do not see a half-applied set of switches.
  std::lock_guard lock(faultMutex_);
  // Runs before the settings below, so one call can wipe the old switches and set new ones. The
  // reader's card and the scanned code are left alone.
  if (flag(b, "clear")) {
    faults_.clear();
    refuseUpgrade_ = false;
    registerSwitch_.reset();
  }
  // Anything but a plain true turns the refusal off, including the text "true" or the number 1.
  if (b.contains("refuseUpgrade")) refuseUpgrade_ = flag(b, "refuseUpgrade");
  if (b.contains("readerCard")) readerCard_ = svc::asText(b["readerCard"]);
  if (b.contains("scannedCode")) scannedCode_ = svc::asText(b["scannedCode"]);
  // {"register": {"outcome": "reject" | "timeoutUnknown", "made": bool, "message": text,
  // "times": n}} or {"register": null}: see RegisterSwitch.
  if (b.contains("register")) {
    const Json& r = b["register"];
    if (r.is_null()) {
      registerSwitch_.reset();
    } else {
      // A value that is no object yields an empty outcome and is refused just below, so the later
      // reads may rely on an object.
      const std::string outcome = r.is_object() ? svc::asText(r.value("outcome", Json())) : "";
      auto times = r.is_object() ? svc::asInt(r.value("times", Json(0))) : std::nullopt;
      if (outcome != "reject" && outcome != "timeoutUnknown")
        return svc::fail(400, "register.outcome 须为 reject 或 timeoutUnknown");
      // A missing count was read as 0, which takeRegisterSwitch treats as unlimited.
      if (!times || *times < 0 || *times > 1000) return svc::fail(400, "register.times 须为 0 到 1000");
      RegisterSwitch s;
      s.outcome =
          outcome == "reject" ? RegisterSwitch::Outcome::Reject : RegisterSwitch::Outcome::TimeoutUnknown;
      s.made = flag(r, "made");
      s.message = svc::asText(r.value("message", Json("")));
      s.times = static_cast<int>(*times);
      registerSwitch_ = s;
    }
  }
  if (b.contains("faults")) {
    if (!b["faults"].is_object()) return svc::fail(400, "faults 须为对象");
    for (const auto& [action, f] : b["faults"].items()) {
      // Null removes the action's own entry, after which a star entry, if there is one, applies to
      // it again.
      if (f.is_null()) {
        faults_.erase(action);
        continue;
      }
      // Refusing unknown names makes a misspelt action fail at once instead of setting a fault
      // that never fires.
      if (!f.is_object() || (action != "*" && action != "heartbeat" && !knownAction(action))) {
        return svc::fail(400, "未知的动作：" + action);
      }
      // Starts from the defaults and replaces the old entry as a whole, so switches not named in
      // this call are off afterwards.
      Fault fault;
      // Stored only if given, with its JSON type: applyFault tells an absent code from a set one,
      // and HTTP answers show it as number or string just as sent.
      if (f.contains("code")) fault.code = f["code"];
      fault.message = svc::asText(f.value("message", Json("")));
      fault.nullResult = flag(f, "nullResult");
      fault.wsDrop = flag(f, "wsDrop");
      fault.wsGarbage = flag(f, "wsGarbage");
      fault.raise = flag(f, "raise");
      auto status = svc::asInt(f.value("httpStatus", Json(0)));
      auto delay = svc::asInt(f.value("delayMs", Json(0)));
      // Zero stands for no outage; other values must be error statuses, so 200 is refused and 503
      // accepted.
      if (!status || (*status != 0 && (*status < 400 || *status > 599)))
        return svc::fail(400, "httpStatus 须为 400 到 599");
      // At most one minute, which matters because an HTTP delay occupies its serving thread for
      // that long.
      if (!delay || *delay < 0 || *delay > 60000) return svc::fail(400, "delayMs 须为 0 到 60000");
      fault.httpStatus = static_cast<int>(*status);
      fault.delayMs = static_cast<int>(*delay);
      faults_[action] = fault;
    }
  }
  // The reader's state goes back with every answer, so a harness that empties the reader (no card:
  // "readerCard": "", no voucher: "scannedCode": "") can put back what was there.
  return svc::ok(Json{{"faults", faults_.size()},
                      {"refuseUpgrade", refuseUpgrade_.load()},
                      {"readerCard", readerCard_},
                      {"scannedCode", scannedCode_}});
}

// Registers one handler for each row of the table, plus the control call, which is no action and
// so cannot be reached through a socket frame.
void Assistant::routes(svc::Router& router) {
  for (const Route& r : table_) {
    // The row is captured by reference and stays valid as long as table_ is neither changed nor
    // destroyed, so the router must not serve requests after this object is gone.
    router.add(r.method, r.path, [this, &r](Request& req) { return httpCall(r, req); });
  }
  router.add("POST", "/__control", [this](Request& req) { return control(req); });
}

}  // namespace assistant
