// Device URLs of both generations, checked and reduced to the address of one simulated board:
// "kel2://HOST", "kel2://usb:PID", "kel1://HOST/usb[?link_num=L][&vme_base_address=0xV]",
// "kel1://HOST/usb_u8302?link_num=L[&linkra_node=N][&vme_base_address=0xV]",
// "kel1://HOST/usb_r8201?link_num=L[&vme_base_address=0xV]",
// "kel1://HOST/optical_link[?link_num=L][&linkra_node=N][&vme_base_address=0xV]",
// "kel1://IP/eth_r8201[?vme_base_address=0xV]".
#pragma once

#include <cstdint>
#include <string>

namespace nodra {

class DeviceUrl
{
public:
    enum class Link { Ethernet, Usb, UsbU8302, UsbR8201, OpticalLink, EthernetR8201 };

    // False, with the reason in problem, for anything but the forms above.
    bool parse(const std::string& url, std::string& problem);

    int generation() const { return gen; }
    Link link() const { return linkType; }
    const std::string& host() const { return hostName; } // lower case; empty for kel1 links
    const std::string& usbPid() const { return pid; } // "kel2://usb:PID"
    unsigned linkNumber() const { return linkNum; }
    unsigned linkraNode() const { return node; }
    uint32_t vmeBaseAddress() const { return vmeBase; }

    // One spelling per board: letter case, empty keys and the first-generation pseudo-host (the
    // library's own token, whatever the caller's setting holds) do not tell boards apart.
    std::string address() const;

private:
    bool parseSecondGeneration(const std::string& rest, std::string& problem);
    bool parseFirstGeneration(const std::string& rest, std::string& problem);
    bool parseQuery(const std::string& query, std::string& problem);

    int gen = 0;
    Link linkType = Link::Ethernet;
    std::string hostName;
    std::string pid;
    unsigned linkNum = 0;
    unsigned node = 0;
    uint32_t vmeBase = 0;
};

} // namespace nodra
