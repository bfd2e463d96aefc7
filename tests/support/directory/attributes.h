// The attribute sections of the replies to reads and searches, and the paging of replies.
#pragma once

#include <deque>
#include <optional>

#include "tests/support/directory/directory.h"

namespace vtx::test {

// The attribute names of a request, or nothing for all.
using Selection = std::optional<std::vector<std::u16string>>;
Selection readSelection(Parser& request);

// Those of the entry's attributes that are selected and have values.
std::vector<Attribute> selectAttributes(const Entry& entry, const Selection& selection);

// Appends one attribute, with as much of each value as the information type carries. All values
// have the entry's creation time.
void writeAttribute(Bytes& reply, uint32_t infoType, const Entry& entry,
                    const Attribute& attribute);

// Appends a section: the information type, the count and the attributes.
void writeAttributes(Bytes& reply, uint32_t infoType, const Entry& entry,
                     const std::vector<Attribute>& attributes);

// The results of a paged verb, each encoded as if it began a message.
using Results = std::deque<Bytes>;

// Those of the iteration that the request continues, or with no iteration those that `start` gives.
Results resultsOf(VerbCall& call, uint32_t iteration, const std::function<Results()>& start);

// Replies with an iteration handle, `header`, a count and as many results as the client has room
// for, and keeps the rest. ERR_INSUFFICIENT_BUFFER when not even one fits.
void replyWithPage(VerbCall& call, const Bytes& header, Results results);

// Whether a name fits a pattern in which '*' stands for any text. Case does not count.
bool matchesPattern(std::u16string_view name, std::u16string_view pattern);

}  // namespace vtx::test
