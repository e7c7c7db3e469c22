// PDFs read back by poppler's own tools (pdfinfo, pdftotext), so that what a printed page
// shows is checked by a reader that is none of ours.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace orvanex::test {

// One word as pdftotext -bbox reports it: the page counts from 1 in the order the page tags
// appear, the box is in points, and the text has its HTML entities undone.
struct PdfWord {
    int page = 0;                                   // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points
    std::string text;
};

struct PdfDocument {
    int pages = 0;
    double pageWidth = 0, pageHeight = 0;  // points
    std::vector<std::string> pageTexts;    // pdftotext -layout, one per page
    std::vector<PdfWord> words;

    // The words of a page that equal `text`, in reading order.
    std::vector<PdfWord> find(const std::string& text, int page = 0) const {
        // Page 0 matches every page; matches keep the order of words, which is the order of the
        // bbox output.
        std::vector<PdfWord> out;
        for (const PdfWord& w : words)
            if (w.text == text && (page == 0 || w.page == page)) out.push_back(w);
        return out;
    }
    std::string allText() const {
        // Pages are joined with nothing between them and their form feeds already dropped, so a
        // search can match across a page break.
        std::string all;
        for (const std::string& t : pageTexts) all += t;
        return all;
    }
};

inline std::string unescapeHtml(std::string s) {
    // &amp; comes last so that an escaped entity such as &amp;lt; ends as the text &lt; and not as
    // <.
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                            {"&quot;", "\""}, {"&apos;", "'"},
                                                            {"&#39;", "'"},   {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, strlen(from), to);
    return s;
}

// Runs pdfinfo and then pdftotext twice; a failing tool is only an EXPECT failure, so parsing goes
// on and whatever it cannot find stays 0 or empty.
inline PdfDocument readPdf(const std::filesystem::path& pdf, const std::filesystem::path& scratch) {
    PdfDocument doc;
    const ProgramRun info = runProgram({"pdfinfo", pdf.string()}, scratch);
    EXPECT_EQ(info.status, 0) << info.err;
    std::smatch m;
    if (std::regex_search(info.out, m, std::regex(R"(Pages:\s+(\d+))")))
        doc.pages = std::stoi(m[1]);
    if (std::regex_search(info.out, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+))"))) {
        doc.pageWidth = std::stod(m[1]);
        doc.pageHeight = std::stod(m[2]);
    }
    const ProgramRun text = runProgram({"pdftotext", "-layout", pdf.string(), "-"}, scratch);
    EXPECT_EQ(text.status, 0) << text.err;
    // Pages end with a form feed.
    size_t at = 0;
    // Only text ended by a form feed becomes a page, so anything after the last form feed is
    // dropped.
    for (size_t ff; (ff = text.out.find('\f', at)) != std::string::npos; at = ff + 1)
        doc.pageTexts.push_back(text.out.substr(at, ff - at));
    const ProgramRun bbox = runProgram({"pdftotext", "-bbox", pdf.string(), "-"}, scratch);
    EXPECT_EQ(bbox.status, 0) << bbox.err;
    // The attributes must come in this order, with the whole word element on one line.
    const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    int pageNumber = 0;
    std::istringstream lines(bbox.out);
    for (std::string line; std::getline(lines, line);) {
        // Words before the first page tag would get page 0.
        if (line.find("<page ") != std::string::npos) ++pageNumber;
        if (std::regex_search(line, m, word))
            doc.words.push_back({pageNumber, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                                 std::stod(m[4]), unescapeHtml(m[5])});
    }
    return doc;
}

}  // namespace orvanex::test
