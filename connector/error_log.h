// vxErrors.txt: the connector's error log in its temp directory, one dated line per error.
#pragma once

#include <string>
#include <string_view>

namespace connector {

class ErrorLog {
 public:
  void setDirectory(std::string dir);
  std::string path() const;
  // Appends "{date time} {message}" and echoes it to standard error; never fails the caller.
  void write(std::string_view message);

 private:
  std::string dir_;
};

}  // namespace connector
