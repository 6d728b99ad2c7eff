// The settlement assistant stand-in: one dispatcher behind the HTTP paths under /chs/api/ and the
// WebSocket /chs/ws/medical, a simulated insurance platform kept in SQLite, and fault switches
// that loopback test harnesses set.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/envelope.h"
#include "common/http.h"
#include "common/store.h"

namespace assistant {

using svc::Json;

// What a handler answers, whichever transport asked. code is 200 (a number) for transactions,
// "0" or a catalogue code (text) for settle steps. file is set for a download.
struct Answer {
  Json code = 200;
  std::string message = "成功";
  Json result = Json::object();
  std::string fileName;
  std::string file;
};

// Injected by tests, per action ("*" matches every action).
struct Fault {
  std::optional<Json> code;
  std::string message;
  bool nullResult = false;
  int httpStatus = 0;  // 500, 502, ...: HTTP only
  int delayMs = 0;
  bool wsDrop = false;     // no reply at all
  bool wsGarbage = false;  // a reply that is not JSON
  bool raise = false;      // the action throws past its own error handling
};

// What the insurance side does with the next registrations of the settle step (the harness's
// "register" switch): refuses them, or lets them time out with the visit registered or not.
struct RegisterSwitch {
  enum class Outcome { Reject, TimeoutUnknown };
  Outcome outcome = Outcome::Reject;
  bool made = false;    // TimeoutUnknown: the insurance registered the visit all the same
  std::string message;  // Reject: the reason the insurance gives
  int times = 0;        // registrations it still applies to; 0: until cleared
};

struct CallContext {
  std::string storeId;    // the Store-Id header, "" when absent
  std::string transport;  // "HTTP" or "WS"
};

class Assistant {
 public:
  // seedDir holds persons.json and institutions.json. The server that carries routes() and
  // socketHandlers() must be destroyed first: its pending replies call into this object.
  Assistant(const std::filesystem::path& dbPath, const std::filesystem::path& seedDir);
  ~Assistant();
  Assistant(const Assistant&) = delete;
  Assistant& operator=(const Assistant&) = delete;

  void routes(svc::Router& router);
  svc::WsHandlers socketHandlers();

  // Runs one action; cancelType is part of data for the cancellations.
  Answer dispatch(const std::string& action, Json data, const CallContext& ctx);
  bool knownAction(const std::string& action) const;

 private:
  using Step = Answer (Assistant::*)(const Json&, const CallContext&);
  struct Route {
    const char* action;
    const char* method;
    const char* path;
    const char* cancelType;  // for the settle cancellation paths; nullptr otherwise
  };

  // A registration's settle steps in progress on one transport. The slot is given back when its
  // last holder goes: the step's end, an exception, or a delayed reply dropped unsent.
  struct Slot {
    Slot(Assistant* o, std::string k) : owner(o), key(std::move(k)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot();
    Assistant* owner;
    std::string key;
  };
  using SlotHold = std::shared_ptr<Slot>;
  // nullopt when the registration is settling on the other transport; an empty hold when the
  // action is not a settle step.
  std::optional<SlotHold> claimSlot(const std::string& action, const Json& data,
                                    const std::string& transport);
  bool isSettleStep(const std::string& action) const;

  std::optional<Fault> faultFor(const std::string& action);
  // The register switch for one registration reaching the insurance side (counted down).
  std::optional<RegisterSwitch> takeRegisterSwitch();
  // Runs an action with its fault applied; the caller holds its slot.
  Answer perform(const std::string& action, Json data, const CallContext& ctx,
                 const std::optional<Fault>& fault);
  Answer internalError(const std::string& action, const Json& data, const std::string& detail);
  static void applyFault(const std::optional<Fault>& fault, Answer& a);
  std::string storeIdOf(const std::shared_ptr<svc::WsConnection>& conn);
  svc::Response httpCall(const Route& route, svc::Request& req);
  void onFrame(const std::shared_ptr<svc::WsConnection>& conn, const std::string& text);
  svc::Response control(svc::Request& req);

  // Platform transactions.
  Answer heartbeat(const Json&, const CallContext&);
  Answer syncConfig(const Json&, const CallContext&);
  Answer readCard(const Json&, const CallContext&);
  Answer readECode(const Json&, const CallContext&);
  Answer readCardAuth(const Json&, const CallContext&);
  Answer readIdCard(const Json&, const CallContext&);
  Answer queryPsnInfo(const Json&, const CallContext&);
  Answer priorityInfo(const Json&, const CallContext&);
  Answer opspReg(const Json&, const CallContext&);
  Answer psnFixMedIn(const Json&, const CallContext&);
  Answer fixMedIns(const Json&, const CallContext&);
  Answer registration(const Json&, const CallContext&);
  Answer registrationCancel(const Json&, const CallContext&);
  Answer mdtrtInfoUp(const Json&, const CallContext&);
  Answer feeListUp(const Json&, const CallContext&);
  Answer feeListUpCancel(const Json&, const CallContext&);
  Answer outpatientPreSettle(const Json&, const CallContext&);
  Answer outpatientSettle(const Json&, const CallContext&);
  Answer outpatientCancel(const Json&, const CallContext&);
  Answer drugStorePreSettle(const Json&, const CallContext&);
  Answer drugStoreSettle(const Json&, const CallContext&);
  Answer drugStoreRevoke(const Json&, const CallContext&);
  Answer goodsSell(const Json&, const CallContext&);
  Answer querySetlInfo(const Json&, const CallContext&);
  Answer reportForm(const Json&, const CallContext&);
  Answer drgGroupResults(const Json&, const CallContext&);

  // Settle steps of one registration.
  Answer settleContext(const Json&, const CallContext&);
  Answer settleRegister(const Json&, const CallContext&);
  Answer settleMdtrtInfoUp(const Json&, const CallContext&);
  Answer settleFeeDetailUp(const Json&, const CallContext&);
  Answer settlePreSettle(const Json&, const CallContext&);
  Answer settleSettle(const Json&, const CallContext&);
  Answer settleCancel(const Json&, const CallContext&);

  // Helpers over the store.
  std::optional<Json> person(const std::string& psnNo);
  std::optional<Json> findPerson(const std::string& certType, const std::string& number);
  std::optional<Json> record(const std::string& kind, const std::string& id);
  void putRecord(svc::Db& db, const std::string& kind, const std::string& id, const std::string& ref,
                 const Json& body);
  // Saves a visit under its mdtrt_id, found again by storeId|ipt_otp_no.
  void putVisit(svc::Db& db, const Json& visit);
  std::string nextId(svc::Db& db, const std::string& prefix);
  // A settlement asked with the card voucher "03" must match the card authentication made for it
  // (amount and account flag); nullopt when it does, else the refusal. The authentication is used
  // up by the settlement that matches it.
  std::optional<Answer> refuseCardVoucher(const Json& ask, std::int64_t totalCents);
  void useCardVoucher(svc::Db& db, const Json& ask);
  Json settlementInfo(const Json& psn, const Json& visitOrDrug, std::int64_t totalCents, bool useAccount,
                      const std::string& insutype);
  void seed(const std::filesystem::path& seedDir);

  svc::Store store_;
  std::mutex mutex_;  // one platform transaction at a time
  std::map<std::string, Step> steps_;
  std::vector<Route> table_;

  std::mutex faultMutex_;
  std::map<std::string, Fault> faults_;
  std::optional<RegisterSwitch> registerSwitch_;
  std::atomic<bool> refuseUpgrade_{false};
  std::string readerCard_;   // the psn_no whose card sits in the reader
  std::string scannedCode_;  // the psn_no whose electronic voucher is shown

  // Registrations with a step running, by transport, so that a second transport is refused.
  std::mutex inflightMutex_;
  std::map<std::string, std::pair<std::string, int>> inflight_;
  std::map<const svc::WsConnection*, std::string> sockets_;  // the institution of each socket's last sync
  // The insurance's DRG groups of the hospital's inpatient settlements (seed/drg_results.json), by
  // settlement id as the DRG view service's cases carry them; never changed after start.
  Json drgResults_;
  Json institutions_;  // the platform's institutions, from the seed
};

}  // namespace assistant
