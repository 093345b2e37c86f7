# tests of the platform's dnssd piece
