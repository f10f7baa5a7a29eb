// The filter's matching (the shared text matcher), held to a search of each
// of a text's forms as a row shows it (QString::contains in any letter case,
// or the regular expression over the row) on random texts in every code page,
// and the model's rows when only some texts are shown.
#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include "code_page.h"
#include "list_models.h"
#include "people_escape.h"
#include "text_escape.h"
#include "text_forms.h"

namespace {

// Random texts of bytes a game might hold: letters of both cases, high bytes,
// "$", controls; each with a first byte that gives it a body or not.
wad::SharedTextTable randomTable(QRandomGenerator& random, int count) {
  static const QByteArray kAlphabet(
      "aAbBzZ$ 1\n\x01\x7F\xC0\xE0\xCF\xF0\xA8\xB8\x82\xA0\x98\xE3\x81");
  std::vector<wad::subsublist_> records;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    const uint32_t start = uint32_t(bytes.size());
    const int length = 1 + int(random.bounded(12));
    bytes.push_back(uint8_t(random.bounded(2) ? 1 + random.bounded(3) : 50));
    for (int k = 1; k < length; ++k)
      bytes.push_back(uint8_t(kAlphabet[int(random.bounded(kAlphabet.size()))]));
    records.push_back({0, 0, 0, start, uint16_t(length)});
  }
  return std::make_shared<const wad::TextTable>(std::move(records), std::move(bytes));
}

}  // namespace

class TextFilterTest : public QObject {
  Q_OBJECT

 private slots:
  void matchesAsRowSearch_data() {
    QTest::addColumn<QString>("page");
    for (const std::string& name : wad::text::supportedCodePageNames())
      QTest::newRow(name.c_str()) << QString::fromStdString(name);
  }
  void matchesAsRowSearch() {
    QFETCH(QString, page);
    std::string error;
    const std::optional<wad::text::CodePage> codePage =
        wad::text::codePageNamed(page.toStdString(), error);
    QVERIFY(codePage);
    QRandomGenerator random(qHash(page));
    const wad::SharedTextTable table = randomTable(random, 400);
    wadui::TextListModel model;
    model.setCodePage(*codePage);
    model.setTable(table);
    for (bool bodies : {false, true}) {
      model.setShowBodies(bodies);
      for (int round = 0; round < 60; ++round) {
        // A piece of a random row, its letters' case flipped at random; now
        // and then a regular expression.
        const QString row = model.rowText(int(random.bounded(model.rowCount())));
        const int from = row.isEmpty() ? 0 : int(random.bounded(row.size()));
        QString pattern = row.mid(from, 1 + int(random.bounded(3)));
        for (QChar& c : pattern)
          if (random.bounded(2)) c = c.isUpper() ? c.toLower() : c.toUpper();
        const bool regex = round % 5 == 4;
        if (regex) pattern = QRegularExpression::escape(pattern) + QStringLiteral(".?$");
        wad::text::TextMatcher matcher(pattern, regex);
        QVERIFY(matcher.isValid());
        // Whichever form the rows show, a text matches when any of its forms
        // does, as in a find.
        wadui::RowNumbers expected;
        for (int t = 0; t < model.totalCount(); ++t) {
          std::string decoded;
          wad::text::appendDecodedForm(table->text(size_t(t)), *codePage, decoded);
          if (matcher.rowMatches(QString::fromLatin1(table->escaped(size_t(t)))) ||
              matcher.rowMatches(codePage->toQString(wad::bodyForm(table->text(size_t(t))))) ||
              matcher.rowMatches(QString::fromUtf8(decoded)))
            expected.push_back(uint32_t(t));
        }
        QCOMPARE(wad::text::matchingTexts(*table, &*codePage, matcher), expected);
        // Only those of an earlier run, when given.
        wadui::RowNumbers within;
        for (uint32_t t = 0; t < table->size(); t += 2) within.push_back(t);
        wadui::RowNumbers expectedWithin;
        for (uint32_t t : expected)
          if (t % 2 == 0) expectedWithin.push_back(t);
        QCOMPARE(wad::text::matchingTexts(*table, &*codePage, matcher, &within), expectedWithin);
      }
    }
  }

  void shownTextsMapRows() {
    QRandomGenerator random(7);
    wadui::TextListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTable(randomTable(random, 10));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setShownTexts(std::make_shared<const wadui::RowNumbers>(wadui::RowNumbers{1, 4, 9}));
    QCOMPARE(resets.size(), 1);
    QVERIFY(model.isFiltered());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.totalCount(), 10);
    QCOMPARE(model.textAt(1), 4);
    QCOMPARE(model.textAt(3), -1);
    QCOMPARE(model.rowOfText(9), 2);
    QCOMPARE(model.rowOfText(5), -1);
    QCOMPARE(model.rowText(2), model.shownForm(9));
    QCOMPARE(model.index(2).data(wadui::TextListModel::kTextIndexRole).toInt(), 9);
    QCOMPARE(model.index(0).data(wadui::TextListModel::kIndexDigitsRole).toInt(), 1);
    QVERIFY(!model.index(3).data().isValid());
    model.setShowBodies(true);
    QCOMPARE(model.rowText(1), model.shownForm(4));
    model.setShownTexts(nullptr);
    QCOMPARE(model.rowCount(), 10);
    model.setShownTexts(std::make_shared<const wadui::RowNumbers>(wadui::RowNumbers{3}));
    model.setTable(randomTable(random, 5));  // a new table shows all its texts
    QVERIFY(!model.isFiltered());
    QCOMPARE(model.rowCount(), 5);
  }
};

QTEST_GUILESS_MAIN(TextFilterTest)
#include "text_filter_test.moc"
