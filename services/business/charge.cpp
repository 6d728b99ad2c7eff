// Charge area: the cashier's bills. A bill is a row of the charges table with its number issued
// here, its patient, the registration it charges for, where it came from and its amounts in fen.
// The cashier's quick registration (登记) opens an empty bill, 待收费, which the charging screens
// then fill with lines and take payment for.
#include "areas.h"

namespace business {

namespace {

using svc::ok;

constexpr std::int64_t kAwaitingPayment = 1;  // 待收费

// A refusal inside the write, so the archive and the registration already filed roll back with it.
struct Refused {
  Response answer;
};

// The cashier's 登记: patient, registration (source 2, the cashier as its doctor) and an empty
// bill, in one transaction.
Response storeCharge(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  FiledRegistration filed;
  std::int64_t chargeId = 0;
  std::string code;
  try {
    app.store().write([&](svc::Db& db) {
      auto reg = fileQuickRegistration(app, db, who, *body);
      if (auto* e = std::get_if<Response>(&reg)) throw Refused{*e};
      filed = std::get<FiledRegistration>(reg);
      code = issueVisitCode(db, "charge", "SF");
      const std::string now = nowText();
      db.run(
          "INSERT INTO charges (merchant_id, store_id, code, patient_id, registration_id, source, status, "
          "created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 2, ?, ?, ?, ?)",
          {who.merchantId, who.storeId, code, filed.patientId, filed.id, kAwaitingPayment, who.userId, now,
           now});
      chargeId = db.lastInsertId();
    });
  } catch (const Refused& r) {
    return r.answer;
  }
  return ok(Json{{"id", chargeId},
                 {"chargeId", chargeId},
                 {"code", code},
                 {"status", kAwaitingPayment},
                 {"statusName", "待收费"},
                 {"totalPrice", "0.00"},
                 {"paymentPrice", "0.00"},
                 {"registrationId", filed.id},
                 {"registration", registrationRow(app, who, filed.id)}},
            "登记成功");
}

}  // namespace

void chargeRoutes(App& app, svc::Router& r) {
  const std::string c = "/charge-api/v1/charge";
  route(r, app, "POST", c + "/store", Access::User, storeCharge);
}

}  // namespace business
