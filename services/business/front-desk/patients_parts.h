// What the patient archive files share (patients.cpp: the archives and their writes;
// patients_search.cpp: their searches and the short search texts' keys): the archive's columns and
// answer row, the texts the search indexes hold, and the search handlers.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <set>
#include <string>

#include "business.h"

namespace business::patients {

// The bound of a name, and of the search text that finds it.
inline constexpr std::size_t kNameBytes = 64;

// The archive's columns as archiveOf reads them, before a FROM clause.
inline constexpr const char* kColumns = R"sql(
SELECT id, patient_code, name, gender, birthday, id_type, id_card, mobile, insurance_type,
       marital_status, created_at, updated_at, body
)sql";

// The archive of a row read with kColumns, in the shape of the answer (the ID number starred
// unless idCards).
Json archiveOf(svc::Db& db, svc::Query& q, bool idCards);

inline std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The mobile number read backwards: its index answers a search by the last digits as a prefix
// range too.
inline std::string reversed(std::string s) {
  std::reverse(s.begin(), s.end());
  return s;
}

// The texts of one or two characters that find the archive (patient_search_counts keeps how many
// archives each finds).
std::set<std::string> shortKeys(const std::string& name, const std::string& mobile, const std::string& idCard,
                                const std::string& code);

Response patientList(App& app, const Request& req, const Identity& who);
Response patientPage(App& app, const Request& req, const Identity& who);

}  // namespace business::patients
