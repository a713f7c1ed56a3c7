// Parsing of the device URLs the connection dialog builds.
#include "DeviceUrl.h"

#include "Text.h"

#include <cctype>
#include <cstdio>

namespace nodra {

namespace {

// Accepts only non-empty text made of letters, digits, '.', '-' and '_', so a dotted IPv4 address
// or host name passes but a port (':'), a slash or a space does not. Casting to unsigned char
// keeps bytes above 127 from reaching isalnum as negative values.
bool isHostText(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

// An empty number counts as 0 (the dialog writes "link_num=" when the field is empty).
bool parseDecimalOrEmpty(const std::string& s, unsigned& value)
{
    // The digit check runs first, so only plain decimal digits reach text::parseUnsigned. A result
    // above 0xFFFF is refused: "65535" is stored, "65536" fails.
    uint64_t parsed = 0;
    if (s.empty()) {
        value = 0;
        return true;
    }
    if (s.find_first_not_of("0123456789") != std::string::npos || !text::parseUnsigned(s, parsed) || parsed > 0xFFFF)
        return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

// Pairs the lower-case link text of a first-generation URL with its enumerator. The text is
// lowered before it is compared, so "USB_R8201" also matches.
struct LinkName {
    const char* name;
    DeviceUrl::Link link;
};

const LinkName firstGenerationLinks[] = {
    { "usb", DeviceUrl::Link::Usb },
    { "usb_u8302", DeviceUrl::Link::UsbU8302 },
    { "usb_r8201", DeviceUrl::Link::UsbR8201 },
    { "optical_link", DeviceUrl::Link::OpticalLink },
    { "eth_r8201", DeviceUrl::Link::EthernetR8201 },
};

} // namespace

bool DeviceUrl::parse(const std::string& url, std::string& problem)
{
    *this = DeviceUrl();
    const std::size_t scheme = url.find("://");
    if (url.empty()) {
        problem = "empty device URL";
        return false;
    }
    if (scheme == std::string::npos) {
        problem = "device URL \"" + url + "\" has no scheme (kel1:// or kel2://)";
        return false;
    }
    const std::string name = text::lower(url.substr(0, scheme));
    const std::string rest = url.substr(scheme + 3);
    if (name == "kel2")
        return parseSecondGeneration(rest, problem);
    if (name == "kel1")
        return parseFirstGeneration(rest, problem);
    problem = "unknown device URL scheme \"" + url.substr(0, scheme) + "\"";
    return false;
}

bool DeviceUrl::parseSecondGeneration(const std::string& rest, std::string& problem)
{
    gen = 2;
    if (text::lower(rest.substr(0, 4)) == "usb:") {
        linkType = Link::Usb;
        pid = rest.substr(4);
        if (pid.empty() || !isHostText(pid)) {
            problem = "kel2 USB address needs a product id: \"kel2://usb:PID\"";
            return false;
        }
        return true;
    }
    linkType = Link::Ethernet;
    hostName = text::lower(rest);
    if (!isHostText(hostName)) {
        problem = "kel2 address \"" + rest + "\" is not a host name or IP address";
        return false;
    }
    return true;
}

// Splits rest at the first '/' and the first '?' after it.
// "sim/usb_u8302?link_num=2&linkra_node=1" gives host "sim", link text "usb_u8302" and query
// "link_num=2&linkra_node=1".
bool DeviceUrl::parseFirstGeneration(const std::string& rest, std::string& problem)
{
    gen = 1;
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        problem = "kel1 address \"" + rest + "\" names no link (usb, usb_u8302, usb_r8201, optical_link, eth_r8201)";
        return false;
    }
    const std::string host = rest.substr(0, slash);
    const std::size_t question = rest.find('?', slash);
    // The length question - slash - 1 takes exactly the characters between '/' and '?'. Without a
    // '?', npos takes the rest of the text.
    const std::string linkText = text::lower(rest.substr(slash + 1, question == std::string::npos ? std::string::npos : question - slash - 1));
    bool known = false;
    // The loop does not stop at a match, but the table's names are distinct, so at most one entry
    // sets linkType.
    for (const LinkName& candidate : firstGenerationLinks) {
        if (linkText == candidate.name) {
            linkType = candidate.link;
            known = true;
        }
    }
    if (!known) {
        problem = "unknown kel1 link \"" + linkText + "\"";
        return false;
    }
    // Only eth_r8201 needs a host and keeps it. The other links accept an empty or well-formed
    // host but drop it, and address() writes "sim" in its place.
    if (linkType == Link::EthernetR8201) {
        if (!isHostText(host)) {
            problem = "kel1 eth_r8201 address needs the bridge's IP address";
            return false;
        }
        hostName = text::lower(host);
    } else if (!host.empty() && !isHostText(host)) {
        problem = "kel1 address host \"" + host + "\" is not valid";
        return false;
    }
    // With no query at all, usb_u8302 and usb_r8201 fail because they need link_num. The other
    // links keep link number 0.
    if (question == std::string::npos) {
        if (linkType == Link::UsbU8302 || linkType == Link::UsbR8201) {
            problem = "kel1 " + linkText + " address needs link_num";
            return false;
        }
        return true;
    }
    return parseQuery(rest.substr(question + 1), problem);
}

// Each '&' pair needs an '='. Keys are lowered, values are not, and a repeated key overwrites the
// earlier value. Each option is accepted only on links that use it: link_num on all but eth_r8201,
// and linkra_node only on usb_u8302 and optical_link. Any other combination is reported as an
// unknown option, and so is link_num on eth_r8201.
bool DeviceUrl::parseQuery(const std::string& query, std::string& problem)
{
    bool sawLink = false;
    for (const std::string& pair : text::split(query, '&')) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            problem = "kel1 URL option \"" + pair + "\" has no value";
            return false;
        }
        const std::string key = text::lower(pair.substr(0, equals));
        const std::string value = pair.substr(equals + 1);
        if (key == "link_num" && linkType != Link::EthernetR8201) {
            if (!parseDecimalOrEmpty(value, linkNum)) {
                problem = "link_num \"" + value + "\" is not a number";
                return false;
            }
            sawLink = true;
        } else if (key == "linkra_node" && (linkType == Link::UsbU8302 || linkType == Link::OpticalLink)) {
            if (!parseDecimalOrEmpty(value, node)) {
                problem = "linkra_node \"" + value + "\" is not a number";
                return false;
            }
        } else if (key == "vme_base_address") {
            uint64_t base = 0;
            // Only text that starts with "0x" or "0X" and has something after it is passed on,
            // prefix included, to text::parseUnsigned. A result above 0xFFFFFFFF is refused, so
            // the cast to 32 bits loses nothing.
            const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
            if (!hex || !text::parseUnsigned(value, base) || base > 0xFFFFFFFFu) {
                problem = "vme_base_address \"" + value + "\" is not 0x followed by up to 8 hex digits";
                return false;
            }
            vmeBase = static_cast<uint32_t>(base);
        } else {
            problem = "unknown kel1 URL option \"" + pair.substr(0, equals) + "\"";
            return false;
        }
    }
    // This check still applies when a query is present. "link_num=" with an empty value counts as
    // given, with value 0.
    if (!sawLink && (linkType == Link::UsbU8302 || linkType == Link::UsbR8201)) {
        problem = "kel1 address needs link_num";
        return false;
    }
    return true;
}

std::string DeviceUrl::address() const
{
    if (gen == 2)
        return linkType == Link::Usb ? "kel2://usb:" + text::lower(pid) : "kel2://" + hostName;
    // The pseudo-host "sim" keeps the address a URL that opens the same board again.
    std::string a = "kel1://";
    char vme[16];
    // Upper-case hex without leading zeros: 0x32100000 is written as "32100000". Eight digits and
    // the terminator fit in the 16-byte buffer.
    std::snprintf(vme, sizeof vme, "%X", vmeBase);
    switch (linkType) {
    case Link::EthernetR8201:
        a += hostName + "/eth_r8201";
        break;
    case Link::Usb:
        a += "sim/usb?link_num=" + std::to_string(linkNum);
        break;
    case Link::UsbU8302:
        a += "sim/usb_u8302?link_num=" + std::to_string(linkNum) + "&linkra_node=" + std::to_string(node);
        break;
    case Link::UsbR8201:
        a += "sim/usb_r8201?link_num=" + std::to_string(linkNum);
        break;
    case Link::OpticalLink:
        a += "sim/optical_link?link_num=" + std::to_string(linkNum) + "&linkra_node=" + std::to_string(node);
        break;
    // Listed so that the switch names every enumerator. Only the second-generation parse sets this
    // link, and that path returned above.
    case Link::Ethernet:
        break;
    }
    // The separator is '?' for eth_r8201 because that link writes no query before it; every other
    // link already has one.
    if (vmeBase != 0)
        a += std::string(linkType == Link::EthernetR8201 ? "?" : "&") + "vme_base_address=0x" + vme;
    return a;
}

} // namespace nodra
