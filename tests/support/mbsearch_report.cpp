#include "support/mbsearch_report.h"

#include "report_fields.h"

namespace test_support {

namespace {

// True when v is a non-negative number as printf's %g writes it: at most 6 significant
// digits, no trailing zeros after the decimal point, and in the exponent form one digit
// before the point and an exponent of sign and two or three digits.
bool gNotation(const std::string& v) {
    const std::size_t e = v.find('e');
    const std::string mantissa = v.substr(0, e);
    if (e != std::string::npos) {
        const std::string exponent = v.substr(e + 1);
        if (exponent.size() < 3 || exponent.size() > 4) return false;
        if (exponent[0] != '-' && exponent[0] != '+') return false;
        if (exponent.find_first_not_of("0123456789", 1) != std::string::npos) return false;
        if (mantissa.empty() || mantissa[0] == '0') return false;
        if (mantissa.size() > 1 && mantissa[1] != '.') return false;
    }
    const std::size_t dot = mantissa.find('.');
    const std::string whole = mantissa.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : mantissa.substr(dot + 1);
    if (whole.empty() || (whole.size() > 1 && whole[0] == '0')) return false;
    if (dot != std::string::npos && (fraction.empty() || fraction.back() == '0')) return false;
    const std::string digits = whole + fraction;
    if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? digits == "0" : digits.size() - first <= 6;
}

const std::string SECONDS_KEY = ",\"seconds\":";

}  // namespace

std::string secondsOf(const std::string& report) {
    const std::size_t at = report.rfind(SECONDS_KEY);
    if (at == std::string::npos || report.size() < at + SECONDS_KEY.size() + 2) return "";
    if (report.compare(report.size() - 2, 2, "}\n") != 0) return "";
    const std::size_t start = at + SECONDS_KEY.size();
    const std::string value = report.substr(start, report.size() - 2 - start);
    return gNotation(value) ? value : "";
}

std::string maskSeconds(const std::string& report) {
    const std::string value = secondsOf(report);
    if (value.empty()) return report;
    return report.substr(0, report.size() - 2 - value.size()) + "S}\n";
}

namespace {

// `line` (without its line feed) with the value of "version" replaced by V.
std::string maskVersion(const std::string& line) {
    const std::string key = "\"version\":\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return line;
    const std::size_t end = line.find('"', at + key.size());
    if (end == std::string::npos) return line;
    return line.substr(0, at) + "\"version\":V" + line.substr(end + 1);
}

}  // namespace

std::string maskProverOutput(const std::string& out) {
    std::string masked;
    std::size_t from = 0;
    while (from < out.size()) {
        const std::size_t nl = out.find('\n', from);
        if (nl == std::string::npos) return masked + out.substr(from);
        std::string line = out.substr(from, nl - from);
        from = nl + 1;
        // The members after "seconds", if any, are set aside while it is masked.
        std::string tail = "}";
        const std::size_t seconds = line.find("\"seconds\":");
        if (seconds != std::string::npos) {
            for (const char* member : {",\"answer\":", ",\"version\":"}) {
                const std::size_t at = line.find(member, seconds);
                if (at != std::string::npos && line.back() == '}') {
                    tail = line.substr(at);
                    line = line.substr(0, at) + "}";
                    break;
                }
            }
            line = maskSeconds(line + "\n");
            line = line.substr(0, line.size() - 2);  // without "}\n"
            masked += line + maskVersion(tail) + "\n";
        } else {
            masked += maskVersion(line) + "\n";
        }
    }
    return masked;
}

std::string cutReport(const std::string& f, const std::string& g) {
    report::Values v;
    v["f"] = std::stoll(f);
    v["g"] = std::stoll(g);
    v["timedout"] = 1;
    return maskSeconds(report::format(v) + "\n");
}

}  // namespace test_support
