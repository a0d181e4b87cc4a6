// WhatsApp chat completion, media paths, filtering and grouping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/apps/whatsapp.h"

namespace scrivel::apps {
namespace {

ChatSession Chat(int id, std::string jid, std::string partner) {
  ChatSession chat;
  chat.sessionId = id;
  chat.contactJid = std::move(jid);
  chat.partnerName = std::move(partner);
  return chat;
}

GroupMember Member(int id, int chat, std::string jid, std::string name) {
  GroupMember member;
  member.memberId = id;
  member.chatSessionId = chat;
  member.memberJid = std::move(jid);
  member.contactName = std::move(name);
  return member;
}

ChatMessageItem ChatMessage(int chat, std::string text, std::string date = "2020-01-01 00:00:00") {
  ChatMessageItem message;
  message.chatSessionId = chat;
  message.text = std::move(text);
  message.date = std::move(date);
  return message;
}

class WhatsAppAssembly : public ::testing::Test {
 protected:
  void SetUp() override {
    chats = {Chat(1, "4915112345678", "Lena"), Chat(2, "120363000000", "Climbing group")};
    members = {
        Member(10, 2, "4915112345678", "Lena"),
        Member(11, 2, "33612345678", ""),  // no contact name
        Member(12, 2, "447700900123", "Sam"),
        Member(13, 9, "1555000000", "In another chat"),
    };
    FillMemberLists(chats, members);
  }

  std::vector<ChatSession> chats;
  std::vector<GroupMember> members;
};

TEST_F(WhatsAppAssembly, GroupMemberListsSkipMissingNames) {
  EXPECT_EQ(chats[0].memberJids, "");
  EXPECT_EQ(chats[0].memberNames, "");
  EXPECT_EQ(chats[1].memberJids, "4915112345678,33612345678,447700900123");
  EXPECT_EQ(chats[1].memberNames, "Lena,Sam");
}

TEST_F(WhatsAppAssembly, FirstMemberStartsTheListsEvenWithoutAName) {
  std::vector<ChatSession> group = {Chat(3, "120363000001", "Trip")};
  FillMemberLists(group, {Member(20, 3, "111", ""), Member(21, 3, "222", "Bo"), Member(22, 3, "333", "Cy")});
  EXPECT_EQ(group[0].memberJids, "111,222,333");
  EXPECT_EQ(group[0].memberNames, ",Bo,Cy");
}

TEST_F(WhatsAppAssembly, OneToOneChat) {
  std::vector<ChatMessageItem> messages = {ChatMessage(1, "hallo"), ChatMessage(1, "hi Lena")};
  messages[1].fromMe = 1;
  CompleteChatMessages(messages, chats, members);
  EXPECT_EQ(messages[0].senderName, "Lena");
  EXPECT_EQ(messages[0].senderJid, "4915112345678");
  EXPECT_EQ(messages[0].chatJids, "4915112345678");
  EXPECT_EQ(messages[0].chatNames, "Lena");
  EXPECT_EQ(messages[0].chatTitle, "Lena");
  EXPECT_EQ(messages[1].senderName, kOwnSenderName);
  EXPECT_EQ(messages[1].senderJid, "");
  EXPECT_EQ(messages[1].chatTitle, "Lena");
}

TEST_F(WhatsAppAssembly, GroupChatSenders) {
  std::vector<ChatMessageItem> messages = {ChatMessage(2, "from Sam"), ChatMessage(2, "member 0"),
                                           ChatMessage(2, "unknown member"), ChatMessage(2, "negative id"),
                                           ChatMessage(2, "first member row")};
  messages[0].groupMemberId = 12;
  messages[1].groupMemberId = 0;
  messages[2].groupMemberId = 99;
  messages[3].groupMemberId = -5;  // compared as unsigned: a member id, but no member has it
  messages[4].groupMemberId = 1;   // the first row Core Data numbers is 1
  std::vector<GroupMember> withFirstRow = members;
  withFirstRow.push_back(Member(1, 2, "4915100000001", "Ida"));
  CompleteChatMessages(messages, chats, withFirstRow);
  EXPECT_EQ(messages[0].senderName, "Sam");
  EXPECT_EQ(messages[0].senderJid, "447700900123");
  EXPECT_EQ(messages[4].senderName, "Ida");
  EXPECT_EQ(messages[4].senderJid, "4915100000001");
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(messages[i].senderName, "Climbing group") << i;
    EXPECT_EQ(messages[i].senderJid, "120363000000") << i;
  }
  EXPECT_EQ(messages[0].chatJids, "4915112345678,33612345678,447700900123");
  EXPECT_EQ(messages[0].chatNames, "Lena,Sam");
  EXPECT_EQ(messages[0].chatTitle, "Climbing group");
}

TEST_F(WhatsAppAssembly, GroupChatMessageAfterAnotherChatKeepsItsText) {
  // Read without interleaving: the first message of the group follows a
  // message of the one-to-one chat, and the group's first message starts
  // the list.
  std::vector<ChatMessageItem> messages = {ChatMessage(2, "group first"), ChatMessage(2, "group second"),
                                           ChatMessage(1, "direct"), ChatMessage(2, "group after direct")};
  CompleteChatMessages(messages, chats, members);
  const std::vector<ChatMessageItem> kept = KeepMessagesWithText(messages, {});
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0].text, "group first");
  EXPECT_EQ(kept[3].text, "group after direct");
}

TEST_F(WhatsAppAssembly, MessageWithoutChatKeepsEmptyNames) {
  std::vector<ChatMessageItem> messages = {ChatMessage(-1, "orphan"), ChatMessage(77, "gone chat")};
  CompleteChatMessages(messages, chats, members);
  for (const ChatMessageItem& message : messages) {
    EXPECT_EQ(message.senderName, "");
    EXPECT_EQ(message.chatJids, "");
    EXPECT_EQ(message.chatTitle, "");
  }
  ChatMessagesBySession bySession;
  GroupChatMessages(messages, &bySession);
  EXPECT_EQ(bySession.count(-1), 1u);
  EXPECT_EQ(bySession.count(77), 1u);
}

// Messages whose chat row is gone, or was rebuilt from free space without
// its rowid: the message's own ids tie it to the other side.
TEST_F(WhatsAppAssembly, MessagesOfAGoneChatKeepTheirOtherSide) {
  chats.push_back(Chat(0, "4917000000002", "Larry"));  // a deleted chat's row, its rowid lost
  members.push_back(Member(14, 9, "33600000000", ""));
  members.back().firstName = "Marie";
  const auto message = [](int fromMe, std::string fromJid, std::string toJid, int memberId) {
    ChatMessageItem item = ChatMessage(78, "text");
    item.fromMe = fromMe;
    item.fromJid = std::move(fromJid);
    item.toJid = std::move(toJid);
    item.groupMemberId = memberId;
    return item;
  };
  const struct {
    const char* what;
    ChatMessageItem message;
    const char* senderName;
    const char* senderJid;
    const char* chatJids;
    const char* chatTitle;
  } cases[] = {
      {"incoming", message(0, "4917000000001@s.whatsapp.net", "", 0), "", "4917000000001", "4917000000001",
       "4917000000001"},
      {"own", message(1, "", "4917000000001@s.whatsapp.net", 0), kOwnSenderName, "", "4917000000001",
       "4917000000001"},
      {"chat without rowid", message(0, "4917000000002@s.whatsapp.net", "", 0), "Larry", "4917000000002",
       "4917000000002", "Larry"},
      {"own, chat without rowid", message(1, "", "4917000000002@s.whatsapp.net", 0), kOwnSenderName, "",
       "4917000000002", "Larry"},
      {"group member", message(0, "120363999-1@g.us", "", 12), "Sam", "447700900123", "120363999-1",
       "120363999-1"},
      {"member with a first name only", message(0, "120363999-1@g.us", "", 14), "Marie", "33600000000",
       "120363999-1", "120363999-1"},
      {"no ids", message(0, "", "", 0), "", "", "", ""},
  };
  for (const auto& c : cases) {
    std::vector<ChatMessageItem> messages = {c.message};
    CompleteChatMessages(messages, chats, members);
    EXPECT_EQ(messages[0].senderName, c.senderName) << c.what;
    EXPECT_EQ(messages[0].senderJid, c.senderJid) << c.what;
    EXPECT_EQ(messages[0].chatJids, c.chatJids) << c.what;
    EXPECT_EQ(messages[0].chatTitle, c.chatTitle) << c.what;
  }
}

// A live message and deleted records beside it; which records are earlier
// images of the live row.
TEST(DropEarlierVersionsOfLiveMessages, OnlyImagesOfTheLiveRowGo) {
  ChatMessageItem live = ChatMessage(1, "see you at 8", "2023-05-01 12:01:00");
  live.messageId = 40;
  live.fromMe = 1;
  const auto deletedCopy = [&](auto change) {
    ChatMessageItem copy = live;
    copy.deleted = 1;
    change(copy);
    return copy;
  };
  const struct {
    const char* what;
    ChatMessageItem record;
    bool dropped;
  } cases[] = {
      {"same rowid", deletedCopy([](ChatMessageItem&) {}), true},
      {"rowid overwritten", deletedCopy([](ChatMessageItem& m) { m.messageId = 0; }), true},
      {"text before a revoke", deletedCopy([](ChatMessageItem& m) { m.text = "old words"; }), false},
      {"another row", deletedCopy([](ChatMessageItem& m) { m.messageId = 41; }), false},
      {"another chat", deletedCopy([](ChatMessageItem& m) { m.chatSessionId = 2; }), false},
      {"other sender", deletedCopy([](ChatMessageItem& m) { m.fromMe = 0; }), false},
      {"other date", deletedCopy([](ChatMessageItem& m) { m.date = "2023-05-01 12:02:00"; }), false},
  };
  for (const auto& c : cases) {
    std::vector<ChatMessageItem> messages = {c.record, live, ChatMessage(1, "other")};
    DropEarlierVersionsOfLiveMessages(messages);
    EXPECT_EQ(messages.size(), c.dropped ? 2u : 3u) << c.what;
    EXPECT_EQ(messages.back().text, "other") << c.what;
  }
}

// What a media message without text of its own shows, by what its media
// item holds; a message that ends up with no text is dropped.
TEST(KeepMessagesWithText, MediaMessagesShowWhatTheirItemHolds) {
  const auto item = [](int id, std::string path, std::string title) {
    MediaItem media;
    media.mediaId = id;
    media.localPath = std::move(path);
    media.title = std::move(title);
    return media;
  };
  std::vector<MediaItem> media = {item(5, "Media/4915112345678/a/b/photo.jpg", ""),
                                  item(5, "older copy.jpg", ""),
                                  item(6, "", ""),
                                  item(7, "Media/4915112345678/c/d/report.pdf", "Report 2023.pdf"),
                                  item(8, "", "a caption of a picture not downloaded"),
                                  item(9, "", ""),
                                  item(10, "", "")};
  media[1].deleted = 1;
  media[5].latitude = "52.520008";
  media[5].longitude = "13.404954";
  media[6].contactCardName = "Ann Lee";
  constexpr std::int32_t kImage = 1;
  const struct {
    const char* what;
    std::int32_t mediaItemId;
    std::int32_t type;
    const char* text;
    const char* shown;  // nullptr: dropped
  } cases[] = {
      {"a file", 5, kImage, "", "Media/4915112345678/a/b/photo.jpg"},
      {"its own text", 5, kImage, "caption", "caption"},
      {"a media item that is missing", 99, kImage, "", nullptr},
      {"a media item without anything", 6, kImage, "", nullptr},
      {"a document's name before its path", 7, 8, "", "Report 2023.pdf\nMedia/4915112345678/c/d/report.pdf"},
      {"a caption without its file", 8, kImage, "", "a caption of a picture not downloaded"},
      {"a location", 9, kLocationMessageType, "", "Location: 52.520008, 13.404954"},
      {"coordinates of a picture", 9, kImage, "", nullptr},
      {"a contact card", 10, kContactCardMessageType, "", "Contact card: Ann Lee"},
      {"a card's name on a picture", 10, kImage, "", nullptr},
  };
  for (const auto& c : cases) {
    std::vector<ChatMessageItem> messages = {ChatMessage(1, c.text)};
    messages[0].mediaItemId = c.mediaItemId;
    messages[0].messageType = c.type;
    const std::vector<ChatMessageItem> kept = KeepMessagesWithText(messages, media);
    if (c.shown == nullptr) {
      EXPECT_TRUE(kept.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(kept.size(), 1u) << c.what;
    EXPECT_EQ(kept[0].text, c.shown) << c.what;
  }
}

TEST(KeepMessagesWithText, MessageDeletedForEverybodyStaysAsDeleted) {
  std::vector<ChatMessageItem> messages = {ChatMessage(1, ""), ChatMessage(1, "")};
  messages[0].messageType = kRevokedMessageType;
  messages[0].date = "2024-03-01 10:00:00";
  const std::vector<ChatMessageItem> kept = KeepMessagesWithText(messages, {});
  ASSERT_EQ(kept.size(), 1u);  // an ordinary message without text still goes
  EXPECT_EQ(kept[0].text, kRevokedMessageText);
  EXPECT_EQ(kept[0].deleted, 1);
  EXPECT_EQ(kept[0].date, "2024-03-01 10:00:00");
}

TEST(GroupChatMessages, EachChatInDateOrderEqualDatesInDecoderOrder) {
  ChatMessagesBySession bySession;
  bySession[1].push_back(ChatMessage(1, "earlier call", "2018-01-01 00:00:00"));
  std::vector<ChatMessageItem> messages;
  for (int i = 0; i < 40; ++i)
    messages.push_back(ChatMessage(1 + i % 2, std::to_string(i), i % 3 ? "2020-01-01 00:00:00" : "2019-01-01 00:00:00"));
  GroupChatMessages(messages, &bySession);
  ASSERT_EQ(bySession[1].size(), 21u);
  EXPECT_EQ(bySession[1][0].text, "earlier call");
  for (const auto& [chat, list] : bySession)
    for (std::size_t i = 2; i < list.size(); ++i) {
      EXPECT_LE(list[i - 1].date, list[i].date);
      if (list[i - 1].date == list[i].date) {
        EXPECT_LT(std::stoi(list[i - 1].text), std::stoi(list[i].text));
      }
    }
}

}  // namespace
}  // namespace scrivel::apps
