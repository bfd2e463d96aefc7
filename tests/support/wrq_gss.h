// GSS-API protection for a connection of WrqServer. Link vtx_test_kerberos.
#pragma once

#include <stdexcept>

#include "tests/support/kerberos.h"
#include "tests/support/wrq_server.h"

namespace vtx::test {

// It refuses a request that is not at `requestsConfidential`, and answers at the same level unless
// told another.
class WrqGss : public WrqProtection {
 public:
  WrqGss(SecurityContext context, bool requestsConfidential,
         std::optional<bool> repliesConfidential = {})
      : context_(std::move(context)),
        requestsConfidential_(requestsConfidential),
        repliesConfidential_(repliesConfidential.value_or(requestsConfidential)) {}

  Bytes wrap(const Bytes& header, const Bytes& payload) override {
    return context_.wrap(header, payload, repliesConfidential_);
  }

  Bytes unwrap(const Bytes& header, const Bytes& wrapped) override {
    const auto message = context_.unwrap(header, wrapped);
    if (!message) throw std::runtime_error{"the request does not unwrap"};
    if (message->confidential != requestsConfidential_) throw std::runtime_error{"wrong GSS level"};
    return message->data;
  }

 private:
  SecurityContext context_;
  bool requestsConfidential_;
  bool repliesConfidential_;
};

}  // namespace vtx::test
