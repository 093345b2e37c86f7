#!/usr/bin/python3
# Publishes odd "_zelkoran._tcp." services with python3-zeroconf, an mDNS implementation of its
# own, for the discovery tests in the private-LAN harness. Runs on a tv host whose avahi-daemon is
# stopped. Prints "registered" once the services are out; withdraws them when stdin closes.
#
#   lan_zeroconf.py <ipv4> <ipv6> <port base> odd|v6only|ghost ...
import sys

from zeroconf import ServiceInfo, Zeroconf

TYPE = "_zelkoran._tcp.local."

# Verbatim TXT strings (length-prefixed): a zero-length string, a key without "=", duplicate keys,
# a value that is not UTF-8, "=" inside a value, an empty value, a string starting with "=".
ODD_TXT = b"".join(bytes([len(s)]) + s for s in [
    b"", b"flag", b"dup=1", b"dup=2", b"bin=\xff\xfe", b"a=b=c", b"empty=", b"=x",
    b"apiversion=9.9",
])


def main():
    ipv4, ipv6, base = sys.argv[1], sys.argv[2], int(sys.argv[3])
    infos = []
    for offset, kind in enumerate(sys.argv[4:]):
        port = base + offset
        if kind == "odd":
            infos.append(ServiceInfo(TYPE, "Odd TXT." + TYPE, port=port, properties=ODD_TXT,
                                     server="oddhost.local.", parsed_addresses=[ipv4]))
        elif kind == "v6only":
            infos.append(ServiceInfo(TYPE, "Six Only." + TYPE, port=port,
                                     properties={b"apiversion": b"6"},
                                     server="sixhost.local.", parsed_addresses=[ipv6]))
        elif kind == "ghost":
            # No addresses: the host name never resolves.
            infos.append(ServiceInfo(TYPE, "Ghost." + TYPE, port=port, properties={},
                                     server="ghost.local."))
        else:
            sys.exit("unknown kind " + kind)
    zc = Zeroconf(interfaces=[ipv4])
    for info in infos:
        zc.register_service(info, allow_name_change=False)
    print("registered", flush=True)
    sys.stdin.read()
    zc.unregister_all_services()
    zc.close()


if __name__ == "__main__":
    main()
