#include "core/apps/address_book_names.h"

#include "core/apps/table_decoders.h"
#include "core/sqlite/database_recovery.h"

namespace scrivel::apps {

AddressBookNames ReadAddressBookNames(const std::string& addressBookPath) {
  AddressBookNames read;
  sqlite::DatabaseRecovery addressBook;
  read.openResult = addressBook.Open(addressBookPath);
  if (!read.openResult) (void)DecodeContacts(addressBook, &read.contacts);
  return read;
}

SharedAddressBookNames ReadAddressBookNamesOnFirstUse(const std::string& addressBookPath) {
  return std::async(std::launch::deferred, ReadAddressBookNames, addressBookPath).share();
}

SharedAddressBookNames ReadAddressBookNamesMeanwhile(const std::string& addressBookPath) {
  try {
    return std::async(std::launch::async, ReadAddressBookNames, addressBookPath).share();
  } catch (const std::system_error&) {
    return ReadAddressBookNamesOnFirstUse(addressBookPath);
  }
}

}  // namespace scrivel::apps
