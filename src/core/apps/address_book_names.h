// The address book's search table as the messages and the call history
// read it to name their partners. Both name from the same records, so a
// scan reads the file once for the two (it costs as much as reading the
// call history itself) and shares the result between their threads.
#pragma once

#include <system_error>

#include <future>
#include <string>
#include <vector>

#include "core/apps/table_records.h"

namespace scrivel::apps {

struct AddressBookNames {
  std::error_code openResult;         // success, or the code of opening the file (no contacts then)
  std::vector<ContactItem> contacts;  // the search table's records, as DecodeContacts gives them
};

// Reads the search table of `addressBookPath`. A table that cannot be read
// completely still gives what was read.
AddressBookNames ReadAddressBookNames(const std::string& addressBookPath);

// A read of the address book that any number of threads may wait for.
using SharedAddressBookNames = std::shared_future<AddressBookNames>;

// The read runs once, on the first thread that waits for it; the others
// wait until it is done.
SharedAddressBookNames ReadAddressBookNamesOnFirstUse(const std::string& addressBookPath);

// The read starts at once on a thread of its own (on the first thread that
// waits for it when no thread can be started).
SharedAddressBookNames ReadAddressBookNamesMeanwhile(const std::string& addressBookPath);

}  // namespace scrivel::apps
