#include "core/apps/whatsapp.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/common/result_codes.h"
#include "core/apps/assembly_erase.h"
#include "core/apps/assembly_index.h"
#include "core/apps/assembly_order.h"
#include "core/apps/assembly_table_columns.h"
#include "core/sqlite/database_recovery.h"
#include "core/apps/table_decoders.h"

namespace scrivel::apps {

namespace {

constexpr const char* kMessageTable = "ZWAMESSAGE";
// Group member ids are the member rows' Z_PK, which Core Data counts from 1;
// 0 names no member: the message shows the chat.
constexpr std::uint32_t kFirstGroupMemberId = 1;

// The three side tables, read before the messages.
struct ChatTables {
  std::vector<MediaItem> media;
  std::vector<ChatSession> chats;
  std::vector<GroupMember> members;
};

// Reads all three; a table that fails costs its own rows, never the others
// or the messages. Returns the first failure.
std::error_code ReadChatTables(sqlite::DatabaseRecovery& chatStorage, ChatTables* tables) {
  const std::error_code media = DecodeMediaItems(chatStorage, &tables->media);
  const std::error_code chats = DecodeChatSessions(chatStorage, &tables->chats);
  const std::error_code members = DecodeGroupMembers(chatStorage, &tables->members);
  return media ? media : chats ? chats : members;
}

// What an earlier image of a message row shares with the row: everything a
// status change (sent, delivered, read) leaves as it was.
struct MessageContent {
  std::int32_t chatSessionId;
  std::int32_t fromMe;
  std::int32_t mediaItemId;
  std::int32_t messageType;
  std::string_view date;
  std::string_view text;
  bool operator==(const MessageContent&) const = default;
};

struct MessageContentHash {
  std::size_t operator()(const MessageContent& content) const {
    // The text and the date tell most messages apart; the numbers are
    // folded in so that equal texts of other chats spread too.
    std::size_t hash = std::hash<std::string_view>{}(content.text);
    hash = hash * 31 + std::hash<std::string_view>{}(content.date);
    for (const std::int32_t number : {content.chatSessionId, content.fromMe, content.mediaItemId, content.messageType})
      hash = hash * 31 + static_cast<std::uint32_t>(number);
    return hash;
  }
};

// A group member's name as the chat shows it.
const std::string& ShownName(const GroupMember& member) {
  return member.contactName.empty() ? member.firstName : member.contactName;
}

// The id of a message's other side, before its "@": the sender of one that
// came in, the addressee of an own one (a group's id in a group chat).
std::string OtherSideOf(const ChatMessageItem& message) {
  const std::string& jid = message.fromMe == 1 ? message.toJid : message.fromJid;
  return jid.substr(0, jid.find('@'));
}

// What a media message of `messageType` shows: its file's path, after its
// caption or document name when it has one; without a file (not
// downloaded, or none to it), the caption or name alone, a contact card's
// name, or a location's coordinates; else nothing. Other items store
// coordinates too (0 where unknown), so only a location message shows them.
std::string MediaText(const MediaItem& item, std::int32_t messageType) {
  if (!item.localPath.empty()) return item.title.empty() ? item.localPath : item.title + "\n" + item.localPath;
  if (!item.title.empty()) return item.title;
  if (messageType == kContactCardMessageType && !item.contactCardName.empty())
    return kContactCardPrefix + item.contactCardName;
  if (messageType == kLocationMessageType && !item.latitude.empty() && !item.longitude.empty())
    return kLocationPrefix + item.latitude + ", " + item.longitude;
  return {};
}

MessageContent ContentOf(const ChatMessageItem& message) {
  return {message.chatSessionId, message.fromMe, message.mediaItemId, message.messageType, message.date, message.text};
}

}  // namespace

void DropEarlierVersionsOfLiveMessages(std::vector<ChatMessageItem>& messages) {
  // The rowids of the live messages of each content.
  std::unordered_map<MessageContent, std::vector<std::int32_t>, MessageContentHash> liveRowIds;
  for (const ChatMessageItem& message : messages)
    if (message.deleted == 0) liveRowIds[ContentOf(message)].push_back(message.messageId);
  std::vector<bool> earlier(messages.size());
  bool anyEarlier = false;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const ChatMessageItem& message = messages[i];
    if (message.deleted == 0) continue;
    const auto live = liveRowIds.find(ContentOf(message));
    if (live == liveRowIds.end()) continue;
    // A record whose rowid was overwritten (0) can only be told by its content.
    earlier[i] = message.messageId == 0 || std::find(live->second.begin(), live->second.end(), message.messageId) !=
                                               live->second.end();
    anyEarlier = anyEarlier || earlier[i];
  }
  if (!anyEarlier) return;
  liveRowIds.clear();  // its keys point into the messages about to move
  EraseMarked(messages, earlier);
}

void FillMemberLists(std::vector<ChatSession>& chats, const std::vector<GroupMember>& members) {
  std::unordered_map<std::int32_t, std::vector<const GroupMember*>> membersByChat;
  for (const GroupMember& member : members) membersByChat[member.chatSessionId].push_back(&member);
  for (ChatSession& chat : chats) {
    const auto found = membersByChat.find(chat.sessionId);
    if (found == membersByChat.end()) continue;
    for (const GroupMember* member : found->second) {
      const std::string& name = ShownName(*member);
      if (chat.memberJids.empty()) {
        chat.memberJids = member->memberJid;
        chat.memberNames = name;
        continue;
      }
      chat.memberJids += ',';
      chat.memberJids += member->memberJid;
      if (!name.empty()) {
        chat.memberNames += ',';
        chat.memberNames += name;
      }
    }
  }
}

void CompleteChatMessages(std::vector<ChatMessageItem>& messages, const std::vector<ChatSession>& chats,
                          const std::vector<GroupMember>& members) {
  // Row id 0 names no chat: a chat row rebuilt from free space without its
  // number, which is found by its partner's id instead.
  auto chatById = FirstByKey(chats, &ChatSession::sessionId);
  chatById.erase(0);
  std::unordered_map<std::string_view, const ChatSession*> numberlessChatByJid;
  for (const ChatSession& chat : chats)
    if (chat.sessionId == 0 && !chat.contactJid.empty()) numberlessChatByJid.emplace(chat.contactJid, &chat);
  const auto memberById = FirstByKey(members, &GroupMember::memberId);
  for (ChatMessageItem& message : messages) {
    const std::string otherSide = OtherSideOf(message);
    const ChatSession* chat = FindFirst(chatById, message.chatSessionId);
    if (!chat && !otherSide.empty()) chat = FindFirst(numberlessChatByJid, std::string_view(otherSide));
    if (chat) {
      message.senderJid = chat->contactJid;
      message.senderName = chat->partnerName;
      message.chatTitle = chat->partnerName.empty() ? chat->contactJid : chat->partnerName;  // an unsaved number
      message.chatJids = chat->memberJids.empty() ? chat->contactJid : chat->memberJids;
      message.chatNames = chat->memberNames.empty() ? chat->partnerName : chat->memberNames;
    } else {
      // The chat's row is gone (a conversation the person deleted); the
      // message's own ids still tell who was on the other side.
      message.senderJid = otherSide;
      message.chatJids = otherSide;
      message.chatTitle = otherSide;
    }
    if (message.fromMe == 1) {
      message.senderName = kOwnSenderName;
      message.senderJid.clear();
    } else if (static_cast<std::uint32_t>(message.groupMemberId) >= kFirstGroupMemberId) {
      if (const GroupMember* member = FindFirst(memberById, message.groupMemberId)) {
        message.senderName = ShownName(*member);
        message.senderJid = member->memberJid;
      }
    }
    // The stored ids have served; a long history would otherwise keep two
    // strings per message.
    std::string().swap(message.fromJid);
    std::string().swap(message.toJid);
  }
}

std::vector<ChatMessageItem> KeepMessagesWithText(std::vector<ChatMessageItem> messages,
                                                  const std::vector<MediaItem>& media) {
  const auto mediaById = FirstByKey(media, &MediaItem::mediaId);
  for (ChatMessageItem& message : messages) {
    if (message.mediaItemId != 0 && message.text.empty())
      if (const MediaItem* item = FindFirst(mediaById, message.mediaItemId)) message.text = MediaText(*item, message.messageType);
    if (message.messageType == kRevokedMessageType && message.text.empty()) {
      message.text = kRevokedMessageText;
      message.deleted = 1;
    }
  }
  // Kept in place: a second list would be as large as the first.
  std::erase_if(messages, [](const ChatMessageItem& message) { return message.text.empty(); });
  return messages;
}

void GroupChatMessages(std::vector<ChatMessageItem> messages, ChatMessagesBySession* bySession) {
  GroupInTextOrder(std::move(messages), &ChatMessageItem::chatSessionId, &ChatMessageItem::date, bySession);
}

std::error_code ParseWhatsApp(const std::string& chatStoragePath, ChatMessagesBySession* bySession) {
  sqlite::DatabaseRecovery chatStorage;
  if (const std::error_code rc = chatStorage.Open(chatStoragePath); rc) return rc;
  // The declared width of the message table tells the record layout (older
  // WhatsApp versions have up to 28 columns, later ones more).
  int messageColumns = 0;
  if (const std::error_code rc = CountTableColumns(chatStorage, kMessageTable, &messageColumns); rc) return rc;

  ChatTables tables;
  const std::error_code tablesRead = ReadChatTables(chatStorage, &tables);
  FillMemberLists(tables.chats, tables.members);
  std::vector<ChatMessageItem> messages;
  const std::error_code messagesRead = DecodeWhatsAppMessages(chatStorage, messageColumns, &messages);
  DropEarlierVersionsOfLiveMessages(messages);

  // What was read is kept even when a table failed part of the way; the
  // failure is still reported, so the scan can say the chats may be short.
  CompleteChatMessages(messages, tables.chats, tables.members);
  GroupChatMessages(KeepMessagesWithText(std::move(messages), tables.media), bySession);
  return messagesRead ? messagesRead : tablesRead;
}

}  // namespace scrivel::apps
