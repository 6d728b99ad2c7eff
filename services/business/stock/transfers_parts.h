// What the transfers area's files share (transfers.cpp, transfer_forms.cpp, transfer_stock.cpp):
// the states, the stored order, and what each file does for the
// handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "business.h"
#include "ledger.h"
#include "rules.h"
#include "stock/documents.h"

namespace business::transfers {

// TransferStatus.
enum Status : std::int64_t { Draft = 0, Waiting = 1, Shipping = 2, Done = 3, Rejected = 4, Revoked = 5 };

const char* statusName(std::int64_t s);

inline constexpr std::size_t kMaxLines = 500;
inline constexpr std::size_t kMaxCodesPerLine = 2000;
inline constexpr std::size_t kTraceCodeMin = 20, kTraceCodeMax = 64;

// --- the order as stored (transfers.cpp) ---

struct Line {
  std::int64_t id = 0, batchId = 0, goodsId = 0;
  std::int64_t maxNum = 0, num = 0, minNum = 0;  // thousandths of maxUnit, unit, minUnit
  std::int64_t quantity = 0;                     // base quantity
  std::int64_t locked = 0;                       // base quantity held on the batch (mode 2 sent)
  std::int64_t purchasePrice = 0;                // 1/10000 yuan per unit
  std::int64_t totalPrice = 0;                   // fen
  std::string remark;
  std::vector<std::string> codes;
};

struct Order {
  std::int64_t id = 0, merchantId = 0;
  std::string code;
  std::int64_t mode = 1, status = Draft;
  ledger::Holder outHolder = ledger::Holder::Pharmacy, inHolder = ledger::Holder::Pharmacy;
  std::int64_t outStoreId = 0, outHolderId = 0, inStoreId = 0, inHolderId = 0;
  std::string outStoreName, outHolderName, inStoreName, inHolderName;
  std::int64_t applyStoreId = 0;
  bool shipped = false;  // the sender's stock-out is written
  std::string linkOutCode, linkInCode;
  std::vector<Line> lines;
};

std::optional<Order> readOrder(svc::Db& db, const Identity& who, std::int64_t id);

// --- the form (transfer_forms.cpp) ---

std::optional<std::string> holderName(App& app, const Identity& who, ledger::Holder h, std::int64_t storeId,
                                      std::int64_t id);
// The drug record of the receiving institution that a batch of the sending one books into: the
// same record within one institution; in another, its record of the same drug, the one with the
// same name, approval number and unit model (so the base quantity means the same there). nullopt
// when that institution has none.
std::optional<std::int64_t> receivingRecord(svc::Db& db, std::int64_t goodsId, std::int64_t merchantId,
                                            std::int64_t inStoreId);
std::string drugName(svc::Db& db, std::int64_t goodsId);
// Every line within what its batch has available now (its quantity less what is locked).
void checkAvailable(svc::Db& db, const std::vector<Line>& lines);
void deleteLines(svc::Db& db, std::int64_t orderId);
Order applicantsEditable(std::optional<Order> o, const Identity& who, const char* verb);
// Saves the editor's form as a new order (no id) or over the caller's stored one; its id.
std::int64_t saveForm(App& app, svc::Db& db, const Identity& who, const Json& body,
                      std::optional<std::int64_t> mode);
Response orderAnswer(svc::Db& db, std::int64_t id);
void setStatus(svc::Db& db, std::int64_t id, std::int64_t from, std::int64_t to);

// --- stock (transfer_stock.cpp) ---

// Locks each line's quantity on its batch (mode 2's send); refused beyond what is available.
void lockLines(svc::Db& db, std::int64_t orderId);
void releaseLocks(svc::Db& db, const Order& o);
// The sender's stock-out: every line leaves its batch, and the packages' codes leave with it (each
// code's remaining quantity kept on the order for the receiving batch).
std::string shipOut(svc::Db& db, const Order& o, const Identity& who);
// Books a shipped order back onto the batches it left (a reject or revoke after the stock-out).
void bookBack(svc::Db& db, const Order& o, const Identity& who);
// The receiver's stock-in: each line opens a batch of the receiving store with the same batch
// number, dates and purchase price, under the receiving institution's record of the drug and its
// retail prices; the codes go onto it.
std::string receive(svc::Db& db, const Order& o, const Identity& who);

}  // namespace business::transfers
