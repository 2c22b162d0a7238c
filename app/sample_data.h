// The sample members a new start directory receives, so the member list has something to show.
#pragma once

#include <string>

namespace app {

inline constexpr int kSampleMembers = 300;

// Creates data/member.db and data/phones.db below startPath with `members` sample members when
// the member table does not exist yet. The log-in user DEMO gets a random password that is printed
// once (only its hash is stored; no password is built in); `rostavia passwd` sets others. False
// with error set when the tables cannot be written.
bool createSampleData(const std::string& startPath, std::string* error,
                      int members = kSampleMembers);

// Creates data/qxBanners.db below startPath with the list page's sample banners (type LIST, one
// for each of the application's other pages) when it does not exist yet.
bool createSampleBanners(const std::string& startPath, std::string* error);

// Does any member have a password set (can anybody log in)?
bool anyMemberCanLogIn(const std::string& startPath);

}  // namespace app
