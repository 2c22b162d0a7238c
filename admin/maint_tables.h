// Table helpers of the maintenance pages: queries over open work areas, the two-column
// settings tables, and the masking of secrets on pages that anyone may see.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/error.h"
#include "host/core/value.h"
#include "http/response.h"

namespace admin {

// Runs sql (sources: name and open alias pairs) into the cursor; -1 with err on failure.
int64_t queryCursor(const std::string& sql, std::vector<host::Value> params,
                    const std::vector<std::pair<std::string, std::string>>& sources,
                    const std::string& cursor, host::Error& err);
// The first column of the first row of sql's result as a number (0 when there is none).
int64_t queryCount(const std::string& sql, std::vector<host::Value> params,
                   const std::vector<std::pair<std::string, std::string>>& sources);

// A table with the columns first and second, one row per pair (both texts empty: a blank row),
// values HTML-encoded, without borders and with alternating rows.
void writeTwoColumnTable(qxResponse& response, const std::string& first, const std::string& second,
                         const std::vector<std::pair<std::string, std::string>>& rows);

// Does a form field, cookie or header of this name hold a secret (a password, a session id, a
// cookie, credentials or a token)?
bool isSecretName(std::string_view name);
// A query string or form text with the value of every secret-named field replaced by "*****".
std::string maskSecrets(std::string_view urlEncodedText);

}  // namespace admin
