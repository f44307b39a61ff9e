// ovdraw-verify.cpp: "ovdraw -V", the signature list verified as the
// signature manager verifies it (zel_verify, then the report), so
// that archives can be checked in batch and a verdict reproduced without
// the window.  Fields that come from documents (names, reasons) are kept
// on their line: tabs and line breaks in them become spaces.
#include "ovdraw-verify.h"

#include "zel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>

namespace {

std::string one_field(const char *text)
{
    std::string out = text ? text : "";
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = ' ';
    return out;
}

// The pages where the signature shows its seal, "1,3", in its order.
std::string pages_of(zel_sign_s *sign)
{
    std::string out;
    for (zel_page_sign_s *p = zel_sign_get_page_sign(sign); p; p = zel_page_sign_next(p)) {
        std::string page = std::to_string(zel_page_sign_get_pageno(p));
        if (("," + out + ",").find("," + page + ",") != std::string::npos)
            continue;
        out += (out.empty() ? "" : ",") + page;
    }
    return out.empty() ? "-" : out;
}

// The report's state, and its reason, changed files and notes on one line.
void read_report(const std::string &report, std::string *state, std::string *reasons)
{
    size_t at = 0;
    while (at < report.size()) {
        size_t end = report.find('\n', at);
        if (end == std::string::npos)
            end = report.size();
        std::string line = report.substr(at, end - at);
        at = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "state")
            *state = value;
        else if (!value.empty() &&
                 (key == "reason" || key == "changed" || key == "modified" || key == "note" || key == "online")) {
            // A text the report gives twice (a reason that is also the
            // online answer) is printed once.
            std::string part = key == "changed" || key == "note" ? key + " " + value : value;
            if (("; " + *reasons + "; ").find("; " + part + "; ") == std::string::npos)
                *reasons += (reasons->empty() ? "" : "; ") + part;
        }
    }
}

void print_signature(zel_document_s *doc, zel_sign_s *sign, int number, bool online)
{
    zel_verify(doc, nullptr, sign, online ? 1 : 0);
    char *report = zel_verify_get_report(doc, sign);
    std::string state = "cannot", reasons;
    read_report(report ? report : "", &state, &reasons);
    zel_free(report);
    std::string provider = one_field(zel_sign_get_company(doc, sign));
    if (provider.empty())
        provider = "-";
    std::string signer = one_field(zel_sign_get_signer(doc, sign));
    printf("%d\t%s\t%s\t%s\t%s\t%s\n", number, provider.c_str(), signer.empty() ? "-" : signer.c_str(),
           pages_of(sign).c_str(), state.c_str(), one_field(reasons.c_str()).c_str());
}

} // namespace

int ovdraw_verify(const char *file, const char *trust, bool online)
{
    if (trust)
        setenv("MIRVEX_SEAL_TRUST", trust, 1);
    zel_library_init(1, 0);
    zel_document_s *doc = nullptr;
    zel_result rc = zel_open_document(file, &doc, 0);
    if (rc != 0) {
        char *msg = zel_get_error_msg(nullptr, rc);
        fprintf(stderr, "ovdraw: %s: %s\n", file, msg ? msg : "unknown error");
        zel_free(msg);
        zel_library_release();
        return 1;
    }
    int number = 0;
    for (zel_sign_s *sign = zel_get_sign_list(doc); sign; sign = zel_get_sign_next(doc, sign))
        print_signature(doc, sign, ++number, online);
    printf("signatures: %d\n", number);
    zel_close_document(doc);
    zel_library_release();
    return 0;
}
