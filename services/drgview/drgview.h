// The DRG view service stand-in: the local program beside the pharmacy's own dispensing system
// and the hospital system that the client reads retail orders and discharged inpatient cases from. Its orders
// come from seed files whose dates count back from the day the service starts, so a demo always finds recent
// data; a fault switch that loopback test harnesses set makes it fail on purpose.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/envelope.h"
#include "common/http.h"

namespace drgview {

using svc::Json;

// One retail order as the service lists it: time is its bill time as "YYYY-MM-DD HH:mm:ss" (what
// the range filter compares), row the JSON the list carries.
struct RetailOrder {
  std::string time;
  Json row;
};

// Reads drugs.json and orders.json of seedDir and makes each order's date from its day offset
// (0 is today, -1 yesterday, ...). Sorted by bill time; ids are unique. Throws std::runtime_error
// naming the file and the order when the seed is not what it should be.
std::vector<RetailOrder> loadRetailOrders(const std::filesystem::path& seedDir,
                                          std::chrono::year_month_day today);

// One discharged inpatient case: the institution (storeName) it belongs to, its admission time
// "YYYY-MM-DD HH:mm:ss" (what the range filter compares), and the row the case page carries.
struct InpatientCase {
  std::string storeName, admissionTime, patientCode, name;
  Json row;
};

// Reads cases.json of seedDir, its times moved from the seed's seedDay to today, sorted by admission
// time. Throws std::runtime_error naming the case when the seed is not what it should be.
std::vector<InpatientCase> loadCases(const std::filesystem::path& seedDir, std::chrono::year_month_day today);

// The local calendar date now.
std::chrono::year_month_day localToday();

// "YYYY-MM-DD HH:mm:ss" with a real calendar date and time of day; nullopt for anything else.
std::optional<std::string> readTime(const std::string& text);

// What the fault switch makes the list answer, from page fromPage on (1: every page).
struct Fault {
  int httpStatus = 0;         // 400..599: that HTTP status with an error envelope
  std::optional<int> code;    // a body code other than 200 under HTTP 200
  std::string message;        // the message of either
  bool unreadable = false;    // HTTP 200 with a body that is no JSON
  std::int64_t fromPage = 1;  // the switch leaves earlier pages alone
  int delayMs = 0;            // the answer waits this long first (a page's busy state to be seen)
};

// The server options of the service: the app origins (and the ones given), the identity headers
// the DRG client sends, and short bounds on what a request may carry.
svc::ServerOptions serverOptions(std::vector<std::string> origins);

class DrgView {
 public:
  DrgView(const std::filesystem::path& seedDir, std::chrono::year_month_day today);

  void routes(svc::Router& router);
  std::size_t orderCount() const { return orders_.size(); }
  std::size_t caseCount() const { return cases_.size(); }

 private:
  svc::Response retailPage(const svc::Request& req);
  svc::Response control(const svc::Request& req);
  svc::Response state(const svc::Request& req);
  svc::Response casePage(const svc::Request& req);
  // The switched-on failure for this page, if any.
  std::optional<svc::Response> faultFor(std::int64_t pageNum);

  const std::vector<RetailOrder> orders_;   // by bill time, never changed after start
  const std::vector<InpatientCase> cases_;  // by admission time, never changed after start
  std::mutex faultMutex_;
  std::optional<Fault> fault_;
};

}  // namespace drgview
