/*
 * Checks the text form of map squares in both directions: codes to CSV fields and back, code page
 * 437 to UTF-8 and back, and the map line with its size and coordinate system. The tests on codes
 * share one set of awkward name tables, so that a name which would read back as another code has
 * to be written as a # number. The CSV tests drive one reader over whole texts, malformed ones and
 * pieces cut short, checking the line number and the fault it reports for a record.
 */
#include "textform.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "settings.h"
#include "textform_fixture.h"

namespace vexmoor {

namespace {

// The square goes through its stored bytes first, because WriteLine takes an encoded record and
// not a square. The slots for -3 and 12 give the "-3,12," with which the expected lines begin.
std::string Line(const TextForm& form, const square& s) {
    uint8_t record[SQUARE_BYTES];
    EncodeSquare(s, record);
    char text[TextForm::LINE_BYTES];
    char* end = form.WriteLine(text, CoordinateSlot(-3), CoordinateSlot(12), record);
    // The length comes from the returned end, so the buffer needs no terminating zero.
    return std::string(text, end);
}

// Reads `text` as a terrain ('t'), structure ('s') or item ('i') field.
bool ReadField(const TextForm& form, char field, const char* text, int* code, std::string* why) {
    // Terrain and structure codes are read into 8 bits and items into 16, then both are widened to
    // int so that one table can hold the cases of all three.
    uint8_t code8 = 0;
    int16_t code16 = 0;
    bool ok = field == 't'   ? form.ReadTerrain(text, &code8, why)
              : field == 's' ? form.ReadStructure(text, &code8, why)
                             : form.ReadItem(text, &code16, why);
    *code = field == 'i' ? code16 : code8;
    // The code is stored even when the read failed, so it means something only if this returns
    // true.
    return ok;
}

// A name is written only if it reads back as the same code. Both 901 and 904 are "Ash", which
// reads as 904, so 901 becomes #901; the number 12 becomes #12 because plant 903 is named "12". A
// * stands for 1000 more and a ! for 2000 more: 1005 is *5, and 32767 is !30767.
TEST(TextForm, LinesSayEveryCodeSoThatItReadsBack) {
    const TextForm form(TrickyNames());
    struct Case {
        square s;
        const char* line;
    } cases[] = {
        {{}, "-3,12,..,,,,,\n"},
        {{1, 1 | SCOUTED, {5, 1005, 2007}}, "-3,12,Fo,Vi,*,5,*5,!7\n"},
        {{2, 0, {}}, "-3,12,#2,,,,,\n"},  // "Me" names two terrains
        {{4, 2, {902, 0, 0}}, "-3,12,\"\xC3\xA9,\",\"\"\"T\",,\"a,b\",,\n"},
        {{200, 3, {}}, "-3,12,#200,#3,,,,\n"},                     // past the table; a name that reads as a number
        {{255, 0x40 | 1 | SCOUTED, {}}, "-3,12,#255,#65,*,,,\n"},  // bit 6
        {{0, 63, {}}, "-3,12,..,#63,,,,\n"},
        {{0, 0, {900, 1900, 2902}}, "-3,12,..,,,Oak,#1900,#2902\n"},  // plants with a mark
        {{0, 0, {901, 904, 903}}, "-3,12,..,,,#901,Ash,12\n"},        // the last "Ash" is the one read
        {{0, 0, {12, -1, -32768}}, "-3,12,..,,,#12,#-1,#-32768\n"},
        {{0, 0, {32767, 939, 1939}}, "-3,12,..,,,!30767,939,*939\n"},
        {{0, 0, {3000, 1000, 2000}}, "-3,12,..,,,!1000,*0,!0\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Line(form, c.s), c.line);
        // Every field, read back, is the square's code.
        CsvText r(c.line);
        CsvRecord rec;
        ASSERT_TRUE(r.Next(rec)) << c.line;
        // Eight fields: two coordinates, terrain, structure, the scouted mark and three items,
        // which is why the items start at index 5 below.
        ASSERT_EQ(rec.fields, CSV_FIELDS) << c.line;
        const std::string_view* fields = rec.field;
        std::string why;
        square back{};
        uint8_t structure = 0;
        ASSERT_TRUE(form.ReadTerrain(fields[2], &back.ter, &why)) << why;
        ASSERT_TRUE(form.ReadStructure(fields[3], &structure, &why)) << why;
        // Structure and mark are separate fields in the text but one byte in the square. For 0x40
        // | 1 | SCOUTED the text has #65 and *, and the two are joined again here.
        back.bui = uint8_t(structure | (fields[4] == "*" ? SCOUTED : 0));
        for (int n = 0; n < 3; n++) ASSERT_TRUE(form.ReadItem(fields[5 + n], &back.item[n], &why)) << why;
        EXPECT_EQ(std::memcmp(&back, &c.s, sizeof back), 0) << c.line;
    }
}

TEST(TextForm, EveryItemCodeReadsBackAsItself) {
    const TextForm form(TrickyNames());
    // The counter is an int because an int16_t could not pass 32767, and the loop would not end.
    for (int c = -32768; c <= 32767; c++) {
        std::string text = form.Item(int16_t(c)), why;
        // The plain text, quoted as a CSV field holds it, is read from the field's content.
        int16_t back = 1;
        // The value starts at 1, so code 0 passes only if ReadItem really stores it.
        ASSERT_TRUE(form.ReadItem(text, &back, &why)) << c << " " << text << ": " << why;
        ASSERT_EQ(back, c) << text;
    }
}

// Names must match exactly, in case and in spaces: "fo" and " 5" are unknown. A marked number is
// checked after its mark is added, so !31000 fails as 33000. A terrain name shared by two types is
// refused, whereas the plant name "Ash" is read as the last of them.
TEST(TextForm, FieldsThatNameNoCodeAreRefused) {
    const TextForm form(TrickyNames());
    struct Case {
        char field;  // t terrain, s structure, i item
        const char* text;
        const char* why;
    } cases[] = {
        {'t', "Xx", "unknown terrain 'Xx'"},
        {'t', "Me", "terrain 'Me' names more than one type"},
        {'t', "fo", "unknown terrain 'fo'"},
        {'t', "#256", "terrain '#256' is not a number from #0 to #255"},
        {'t', "#-1", "terrain '#-1' is not a number from #0 to #255"},
        {'t', "#", "terrain '#' is not a number from #0 to #255"},
        {'t', "\xC3", "terrain '\xC3' is not code page 437 text"},
        {'t', "\t", "terrain '\t' is not code page 437 text"},
        {'s', "#128", "structure '#128' is not a number from #0 to #127"},
        {'s', "Zz", "unknown structure 'Zz'"},
        {'i', "Elm", "unknown item 'Elm'"},
        {'i', "12abc", "unknown item '12abc'"},
        {'i', "*", "unknown item '*'"},
        {'i', " 5", "unknown item ' 5'"},
        {'i', "+5", "unknown item '+5'"},
        {'i', "*-5", "unknown item '*-5'"},  // a mark takes no sign
        {'i', "40000", "item '40000' does not fit in 16 bits"},
        {'i', "-40000", "item '-40000' does not fit in 16 bits"},
        {'i', "!31000", "item '!31000' does not fit in 16 bits"},
        {'i', "#32768", "item '#32768' is not a number from #-32768 to #32767"},
    };
    for (const Case& c : cases) {
        std::string why;
        int code = 0;
        EXPECT_FALSE(ReadField(form, c.field, c.text, &code, &why)) << c.text;
        EXPECT_EQ(why, c.why);
    }
}

// An empty field reads as 0 in all three kinds, and so does the blank name of structure 0. A name
// goes before a number, so "12" is plant 903. A # number may lie past the table: #15 is read
// although there are five terrains.
TEST(TextForm, NamesAndNumbersThatAreRead) {
    const TextForm form(TrickyNames());
    struct Case {
        char field;
        const char* text;
        int code;
    } cases[] = {
        {'t', "", 0},      {'t', "..", 0},   {'t', "\xC3\xA9,", 4}, {'t', "#15", 15},     {'s', "", 0},
        {'s', "  ", 0},    {'s', "\"T", 2},  {'s', "#70", 70},      {'i', "", 0},         {'i', "0", 0},
        {'i', "a,b", 902}, {'i', "12", 903}, {'i', "!0", 2000},     {'i', "#1902", 1902},
    };
    for (const Case& c : cases) {
        std::string why;
        int code = 0;
        ASSERT_TRUE(ReadField(form, c.field, c.text, &code, &why)) << c.text << ": " << why;
        EXPECT_EQ(code, c.code) << c.text;
    }
}

// Bytes below 32 become the picture characters of code page 437, so byte 0x0A turns into a visible
// sign and not a line break. The way back therefore refuses a raw control character such as 0x7F,
// as well as cut UTF-8 and characters that the code page lacks.
TEST(TextForm, CodePage437TextBothWays) {
    std::string all;
    for (int c = 1; c < 256; c++) all.push_back(char(c));
    std::string back;
    ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(all), &back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(Cp437ToUtf8("\x82\xB3\x0A"), "\xC3\xA9\xE2\x94\x82\xE2\x97\x99");
    for (const char* bad : {"\xE2\x94", "\x80", "\xF0\x9F\x98\x80", "\xE4\xB8\xAD", "\x7F"})
        EXPECT_FALSE(Utf8ToCp437(bad, &back)) << bad;
}

TEST(TextForm, MapLineNamesSizeAndSystem) {
    // The third value gives the direction: -1 is written as up, while 1 and 0 are both written as
    // down. Spaces after a name are dropped, and an empty name leaves only the brackets.
    XYSys grid{0, 0, 1, "Grid   "}, harbour{9, 5, -1, "Harbour"}, none{};
    EXPECT_EQ(MapLine(72, 50, grid), "# vexmoor map 72 x 50, coordinates: Grid (x 0, y 0, down)");
    EXPECT_EQ(MapLine(13, 6, harbour), "# vexmoor map 13 x 6, coordinates: Harbour (x 9, y 5, up)");
    EXPECT_EQ(MapLine(20, 30, none), "# vexmoor map 20 x 30, coordinates: (x 0, y 0, down)");
    int XX = 0, YY = 0;
    std::string system;
    ASSERT_TRUE(ReadMapLine(MapLine(32767, 6, harbour), &XX, &YY, &system));
    EXPECT_EQ(XX, 32767);
    EXPECT_EQ(YY, 6);
    EXPECT_EQ(system, "Harbour (x 9, y 5, up)");
    for (const char* bad : {"# vexmoor map 72 x, coordinates: Grid", "# vexmoor map 40000 x 5, coordinates: G",
                            "# a map 72 x 50, coordinates: Grid", "# vexmoor map 72 50, coordinates: Grid"})
        EXPECT_FALSE(ReadMapLine(bad, &XX, &YY, &system)) << bad;
}

// The fields of a record as strings.
std::vector<std::string> Fields(const CsvRecord& r) {
    std::vector<std::string> f;
    // The count goes on past the fields that are kept: the record of ten fields below reports 10
    // but holds 8, so the loop has to stop at KEPT.
    for (int n = 0; n < std::min(r.fields, CsvRecord::KEPT); n++) f.emplace_back(r.field[n]);
    return f;
}

TEST(CsvText, RecordsFieldsAndLineNumbers) {
    const std::string text =
        "a,b,c\r\n"
        "\"x,y\",\"say \"\"hi\"\"\",\n"
        "\"two\nlines\",z\n"
        "\n"
        "\"\"\"\"\r\n"
        "a\rb,c\r\r\n"
        "1,2,3,4,5,6,7,8,9,10\n"
        "last,\"\"";  // no line break at the end
    CsvText r(text);
    struct Want {
        std::vector<std::string> fields;
        long line;
        int count;
        // clang-format off
    } want[] = {{{"a", "b", "c"}, 1, 3},        {{"x,y", "say \"hi\"", ""}, 2, 3}, {{"two\nlines", "z"}, 3, 2},
                {{""}, 5, 1},                   {{"\""}, 6, 1},                    {{"a\rb", "c\r"}, 7, 2},
                {{"1", "2", "3", "4", "5", "6", "7", "8"}, 8, 10},                 {{"last", ""}, 9, 2}};
    // clang-format on
    CsvRecord rec;
    for (const Want& w : want) {
        ASSERT_TRUE(r.Next(rec));
        EXPECT_EQ(rec.Why(), "");
        EXPECT_EQ(Fields(rec), w.fields);
        EXPECT_EQ(rec.line, w.line);
        EXPECT_EQ(rec.fields, w.count);
    }
    EXPECT_FALSE(r.Next(rec));
    EXPECT_FALSE(r.Cut());
    EXPECT_EQ(r.Line(), 9);
}

TEST(CsvText, MalformedRecordsAreReportedAndSkipped) {
    const std::string text = "\"ab\"c,d\n" + std::string(100, 'x') + ",ok\nnext,1\n\"" + std::string(70, 'q') +
                             "\",\"a\"\"" + std::string(70, 'r') + "\"\n\"ab\"\r\rx\n\"open,\n";
    CsvText r(text);
    CsvRecord rec;
    struct Want {
        const char* why;
        long line;
    } want[] = {{"text after the closing quote of field 1", 1},
                {"field 1 is too long", 2},
                {"", 3},
                {"field 1 is too long", 4},
                {"text after the closing quote of field 1", 5},
                {"a quoted field is not closed", 6}};
    for (const Want& w : want) {
        ASSERT_TRUE(r.Next(rec));
        EXPECT_EQ(rec.Why(), w.why);
        EXPECT_EQ(rec.line, w.line);
        if (w.line == 2) {
            EXPECT_EQ(rec.field[0], std::string(CsvRecord::FIELD_MAX, 'x'));  // cut, not grown
        }
        if (w.line == 4) {
            // A doubled quote counts as one character, so a and " leave room for FIELD_MAX - 2 of
            // the r's. This field is too long as well, but the fault named is that of field 1.
            EXPECT_EQ(rec.field[1], "a\"" + std::string(CsvRecord::FIELD_MAX - 2, 'r'));
        }
    }
    // The open quote takes in the comma and the line break up to the end of the text.
    EXPECT_EQ(Fields(rec), std::vector<std::string>{"open,\n"});
    EXPECT_FALSE(r.Next(rec));
}

TEST(CsvText, APieceStopsBeforeARecordThatGoesOnPastIt) {
    // Cut after each line break in turn: the piece reads the records that
    // end within it, and says where the one that goes on begins.
    const std::string text = "a,b\n\"two\nlines\",c\n\"x\" y\nz\n";
    struct Want {
        size_t cut;
        int records;
        bool goes_on;
        size_t stopped;
        long line;
    } want[] = {{4, 1, false, 4, 2},   {9, 1, true, 4, 2},  {18, 2, false, 18, 4}, {24, 3, false, 24, 5},
                {26, 4, false, 26, 6}, {25, 3, true, 24, 5}};  // the last: a line without its break
    for (const Want& w : want) {
        // The last argument says that the text may go on after this piece. An open quote or a line
        // without its break is then held back and not reported: a cut at 9 falls inside
        // "two\nlines", so the reader stops at offset 4, where that record begins.
        CsvText r(std::string_view(text).substr(0, w.cut), 1, false);
        CsvRecord rec;
        int records = 0;
        while (r.Next(rec)) records++;
        EXPECT_EQ(records, w.records) << w.cut;
        EXPECT_EQ(r.Cut(), w.goes_on) << w.cut;
        // Offset and Line together say where the next piece has to start and which line number it
        // has to be given.
        EXPECT_EQ(r.Offset(), w.stopped) << w.cut;
        EXPECT_EQ(r.Line(), w.line) << w.cut;
    }
}

// Spaces stay unquoted, while a comma, a quote or a line break puts the field in quotes, with each
// quote inside doubled: "T becomes """T".
TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(CsvField("Oak"), "Oak");
    EXPECT_EQ(CsvField(" a b"), " a b");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("\"T"), "\"\"\"T\"");
    EXPECT_EQ(CsvField("a\nb"), "\"a\nb\"");
}

}  // namespace

}  // namespace vexmoor
