// The mail hand-off of the server: SendMail passes a message to whatever mailer the program
// installed (the SMTP mailer of the network layer); without one the message is logged as unsent.
#pragma once

#include <memory>
#include <string>

namespace server {

struct MailMessage {
  std::string server, senderName, senderAddress, recipients, cc, subject, body, attachment, bcc;
  std::string contentType = "text/plain";
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Queues the message and returns at once; delivery failures are the mailer's to log.
  virtual void sendAsync(MailMessage message) = 0;
};

// The program-wide mailer; null until the program installs one.
std::shared_ptr<Mailer> installedMailer();
void installMailer(std::shared_ptr<Mailer> mailer);

}  // namespace server
