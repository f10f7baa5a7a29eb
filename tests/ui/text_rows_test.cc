// The rows of lb_list: code page 1251 decoding, both display forms, the
// tooltip, and the in-place switch between the forms.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "code_page.h"
#include "cp1251_table.h"
#include "list_models.h"
#include "text_tables.h"

namespace {

// A table of the given texts as a scan would store it, at made-up offsets.
wad::SharedTextTable tableOf(const QList<QByteArray>& texts) {
  std::vector<wad::subsublist_> records;
  std::vector<uint8_t> bytes;
  // Starts well above 40, so the two offsets derived from it stay positive: the first record gets
  // 260, 280 and 300, the second 292, 312 and 332.
  int32_t at = 300;
  for (const QByteArray& t : texts) {
    // The text's start is the size of the byte store before the text goes in, so the record has to
    // be pushed before the insert below.
    records.push_back({at - 40, at - 20, at, uint32_t(bytes.size()), uint16_t(t.size())});
    bytes.insert(bytes.end(), t.begin(), t.end());
    at += 32;
  }
  return wad::testing::makeTextTable(std::move(records), std::move(bytes));
}

}  // namespace

class TextRowsTest : public QObject {
  Q_OBJECT

 private slots:
  void bodyRowsKeepEveryByteOf1251() {
    // One text whose body is every byte 1..255: the row holds each byte's
    // character exactly (0x98, unassigned in the code page, as U+0098).
    QByteArray text("\x01");
    QString expected;
    // Byte 0 is left out. The leading \x01 makes the body begin at the second byte, so all 255
    // bytes appended here belong to it.
    for (int b = 1; b < 256; ++b) {
      text.append(char(b));
      expected += QChar(char16_t(wad::testing::kCp1251[size_t(b)]));
    }
    wadui::TextListModel model;
    std::string error;
    model.setCodePage(*wad::text::codePageNamed("windows-1251", error));
    model.setTable(tableOf({text}));
    model.setShowBodies(true);
    QCOMPARE(model.rowText(0), expected);
    // The comparison above would still pass if the expected table itself held U+FFFD, so this
    // rules out a lost character on both sides.
    QVERIFY(!model.rowText(0).contains(QChar::ReplacementCharacter));
  }

  void rowsShowTheChosenForm_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("body");
    // The first byte tells where the body begins: 2 skips itself and the "x", which leaves CF F0.
    QTest::newRow("cyrillic body")
        << QByteArray("\x02x\xCF\xF0") << "$02x$CF$F0" << QString::fromUtf8("Пр");
    QTest::newRow("no body: first byte 48 or more") << QByteArray("plain") << "plain"
                                                    << "";
    // A "$" of the text is escaped as $24, so it cannot be read as the start of an escape. The
    // body keeps it and the newline as they are.
    QTest::newRow("unassigned byte and control bytes")
        << QByteArray("\x01\x98\x0A\x24") << "$01$98$0A$24" << QString::fromUtf8("\u0098\n$");
  }
  void rowsShowTheChosenForm() {
    QFETCH(QByteArray, text);
    QFETCH(QString, escaped);
    QFETCH(QString, body);
    wadui::TextListModel model;
    // Attached before the table is set, so the tester also checks the signals of the reset and of
    // the switch between forms.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::string error;
    model.setCodePage(*wad::text::codePageNamed("windows-1251", error));
    model.setTable(tableOf({text}));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0)).toString(), escaped);
    model.setShowBodies(true);
    QCOMPARE(model.data(model.index(0)).toString(), body);
    QCOMPARE(model.rowText(0), body);
  }

  void switchingFormsChangesRowsInPlace() {
    wadui::TextListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTable(tableOf({"\x02xA", "plain", "\x01yB"}));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // "plain" has no body, but its row must stay, empty, so that row numbers mean the same text in
    // both forms.
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);

    model.setShowBodies(true);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toModelIndex(), model.index(0));
    QCOMPARE(changes[0][1].toModelIndex(), model.index(2));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(removals.size(), 0);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.rowText(1), QString());

    model.setShowBodies(true);  // no change, no signal
    QCOMPARE(changes.size(), 1);
  }

  void tooltipGivesOffsetsInHexAndDecimal() {
    // The text starts at byte 0 and is 2 bytes long, matching the two bytes given below. The
    // offsets are 0x104, 0x118 and 0x12C in hex.
    std::vector<wad::subsublist_> records{{260, 280, 300, 0, 2}};
    wadui::TextListModel model;
    model.setTable(
        wad::testing::makeTextTable(std::move(records), std::vector<uint8_t>{'\x01', 'A'}));
    QCOMPARE(model.data(model.index(0), Qt::ToolTipRole).toString(),
             QStringLiteral("pointerOffset 0x104 (260)\nfirstPointer 0x118 (280)\n"
                            "textOffset 0x12C (300)"));
  }

  void outOfRangeRowsAreEmpty() {
    wadui::TextListModel model;
    model.setTable(tableOf({"\x02xA"}));
    QCOMPARE(model.rowText(-1), QString());
    QCOMPARE(model.rowText(1), QString());
    QVERIFY(!model.data(model.index(1)).isValid());
    model.setTable(nullptr);
    QCOMPARE(model.rowCount(), 0);
    // Setting a null table leaves an empty one in its place, so users of table() get a pointer
    // they can follow.
    QVERIFY(model.table() != nullptr);
  }
};

// The model is tested without a widget, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TextRowsTest)
#include "text_rows_test.moc"
