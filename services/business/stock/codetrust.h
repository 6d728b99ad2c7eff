// The traceability platform as the business server sees it: the institutions' links to it
// (codetrust_config) and a small stand-in of the platform itself (its enterprises, the upstream ship
// bills of the suppliers with their lines and trace codes, and the codes reported as received).
// The stand-in's data is seeded from seed/codetrust.json; the areas that pull bills and report
// codes (purchasing, acceptance) call the functions below inside their own transaction or on the
// read connection (app.store().db()).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "business.h"

namespace business::codetrust {

// An enterprise known to the platform: refEntId is its unique identifier there.
struct Enterprise {
  std::string refEntId;
  std::string name;
};
// The enterprise of that identifier (compared exactly; the caller trims); nullopt when the platform
// does not know it.
std::optional<Enterprise> enterprise(svc::Db& db, const std::string& refEntId);

// The institution's link to the platform as stored (auditStatus/authStatus empty: not submitted).
struct Link {
  std::int64_t storeId = 0;
  std::int64_t deployType = 2;  // 1 内网 (through a switch), 2 外网 (by refEntId)
  std::string switchIp;
  bool switchTokenSet = false;  // the token itself never leaves codetrust.cpp
  std::string refEntId, enterpriseName;
  std::string auditStatus;  // "0" 审核中, "1" 审核通过, "2" 审核驳回, "" 未提交
  std::string authStatus;   // "0" 未授权, "1" 已授权, "2" 授权失效, "" none
  std::string auditRemark;
  bool approved() const { return auditStatus == "1"; }
};
std::optional<Link> link(svc::Db& db, std::int64_t storeId);
// Whether the institution's link is approved: only then do its trace codes go to the platform.
bool linkApproved(svc::Db& db, std::int64_t storeId);

// An upstream ship bill: a supplier (fromRefUserId, its enterprise on the platform) shipping to an
// institution. Times "YYYY-MM-DD HH:mm:ss".
struct Bill {
  std::string billCode;
  std::string billTime, billUploadTime;
  std::string fromRefUserId, fromEntName;
  std::int64_t storeId = 0;  // the receiving institution
};
// Which bills a list asks for (the filters of getShipOrderList): the receiving institution, the
// bill dates "YYYY-MM-DD" (both inclusive, either may be empty for open) and, when not empty, only
// the bills of that supplier enterprise.
struct BillQuery {
  std::int64_t storeId = 0;
  std::string beginDate, endDate;
  std::string fromRefUserId;
};
// The bills of the query, newest first.
std::vector<Bill> bills(svc::Db& db, const BillQuery& q);

// One drug line of a bill as the platform ships it: the drug's identity (matching a seeded drug
// record by name, manufacturer and approval number), the batch and the count of packages, each
// package with its trace code.
struct BillLine {
  std::int64_t lineNo = 0;
  std::string physicName, prodName, prepnSpec, packageSpec, productEntName, approvalNo;
  std::string pkgUnitDesc, preparationsUnit;              // package unit (盒) and preparation unit (粒)
  std::int64_t prepnAmount = 1;                           // preparations per package
  std::string produceBatchNo, produceDate, validEndDate;  // dates "YYYY-MM-DD"
  std::int64_t count = 0;                                 // packages shipped
  std::vector<std::string> traceCodes;                    // one per package, 20+ characters
};
struct BillDetail {
  Bill bill;
  std::vector<BillLine> lines;
};
// The bill with its lines and codes, when it was shipped to that institution; nullopt otherwise
// (an unknown code or another institution's bill).
std::optional<BillDetail> bill(svc::Db& db, std::int64_t storeId, const std::string& billCode);
// A trace code of a line as a stock-side TraceCodeEntry with the platform's fields (traceCode,
// produceBatchNo, produceDate, validEndDate, packageSpec, prepnSpec, codeLevel, physicName,
// productEntName, prodName, prepnAmount, preparationsUnit, pkgUnitDesc, approvalNo, ...).
Json traceCodeEntry(const BillLine& line, const std::string& traceCode);

// The answer of a report: ok, or the platform's message when it refused.
struct ReportResult {
  bool ok = false;
  std::string message;
};
// Reports the codes as received into stock by the institution. Refused as a whole (nothing
// recorded) while the platform's failure switch is on, when the institution's link is not
// approved, or when a code was already reported by another institution; a code reported again by
// the same institution is accepted (a retried stock-in). Codes unknown to the platform (typed in
// without a bill) are accepted.
ReportResult report(svc::Db& db, std::int64_t storeId, const std::vector<std::string>& codes);
// Reports the codes as sold by the institution (its retail and dispensing): refused as a whole on
// the same grounds as report(), a code sold by another institution included; a code reported sold
// again by the same institution is accepted.
ReportResult reportSale(svc::Db& db, std::int64_t storeId, const std::vector<std::string>& codes);
// Whether the institution has reported that code.
bool reported(svc::Db& db, std::int64_t storeId, const std::string& traceCode);

// The platform's review of an institution's submitted link (the --review codetrust tool): an
// approval authorises it (authStatus "1"), a rejection keeps the reason. nullopt when done, else
// what stopped it (no link submitted).
std::optional<std::string> review(svc::Db& db, std::int64_t storeId, bool approve, const std::string& remark);

// The example base address of a switch, shown in the address messages.
inline constexpr const char* kSwitchExample = "http://192.168.1.10:8080";
// What is wrong with a switch's base address (trimmed by the caller): it must be http:// or
// https:// with a host and a port written out (":80" and ":443" are ports like any other); nullopt
// when it is good.
std::optional<std::string> switchProblem(const std::string& address);

// The stand-in's enterprises and bills from seed/codetrust.json, on the first start; the seeded
// suppliers of those enterprises get their codeTrustEntId. Bill times are days before the seeding.
void seed(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
          const std::map<std::string, std::int64_t>& storeIds);

}  // namespace business::codetrust
