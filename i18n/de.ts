<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>Usage: %1 [options]

A remote control for TV boxes that run the Zelkoran server: it finds them on the
local network and sends each button press to the chosen one.

Options:
  -h, --help     Show this help and exit.
  -v, --version  Show the name and version and exit.

Qt&apos;s own options work too, for example -platform wayland, -style fusion, or
-reverse (right to left).
</source>
        <extracomment>The output of --help: keep the columns of the options and lines of at most 80 characters.</extracomment>
        <translation>Aufruf: %1 [Optionen]

Eine Fernbedienung für TV-Boxen mit dem Zelkoran-Server: Sie findet sie im
lokalen Netzwerk und sendet jeden Tastendruck an die gewählte.

Optionen:
  -h, --help     Diese Hilfe anzeigen und beenden.
  -v, --version  Name und Version anzeigen und beenden.

Auch die Optionen von Qt selbst gelten, zum Beispiel -platform wayland,
-style fusion oder -reverse (von rechts nach links).
</translation>
    </message>
    <message>
        <source>%1 %2 (build %3)</source>
        <translation>%1 %2 (Build %3)</translation>
    </message>
    <message>
        <source>%1: %2 (see %1 --help)</source>
        <extracomment>A refused command line: the program&apos;s name, then what is wrong.</extracomment>
        <translation>%1: %2 (siehe %1 --help)</translation>
    </message>
    <message>
        <source>bad arguments</source>
        <translation>ungültige Argumente</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unerwartetes Argument &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>QzMenuRowAccessible</name>
    <message>
        <source>Untitled item</source>
        <translation>Eintrag ohne Titel</translation>
    </message>
</context>
<context>
    <name>QzMenuViewAccessible</name>
    <message>
        <source>Menu</source>
        <translation>Menü</translation>
    </message>
</context>
<context>
    <name>RemoteScreen</name>
    <message>
        <source>Remote</source>
        <translation>Fernbedienung</translation>
    </message>
    <message>
        <source>Chosen TV</source>
        <translation>Gewählter Fernseher</translation>
    </message>
    <message>
        <source>Searching for TVs…</source>
        <translation>Suche nach Fernsehern…</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>The chosen TV; opens the list of TVs found on the network</source>
        <translation>Der gewählte Fernseher; öffnet die Liste der im Netzwerk gefundenen Fernseher</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>ADRESSE</translation>
    </message>
    <message>
        <source>Address caption</source>
        <translation>Beschriftung der Adresse</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>Serveradresse</translation>
    </message>
    <message>
        <source>API</source>
        <translation>API</translation>
    </message>
    <message>
        <source>API caption</source>
        <translation>Beschriftung der API</translation>
    </message>
    <message>
        <source>API version</source>
        <translation>API-Version</translation>
    </message>
    <message>
        <source>OS</source>
        <translation>OS</translation>
    </message>
    <message>
        <source>OS caption</source>
        <translation>Beschriftung des OS</translation>
    </message>
    <message>
        <source>OS version</source>
        <translation>OS-Version</translation>
    </message>
    <message>
        <source>Connect by address…</source>
        <translation>Mit Adresse verbinden…</translation>
    </message>
    <message>
        <source>Connect by address</source>
        <translation>Mit Adresse verbinden</translation>
    </message>
    <message>
        <source>Chooses a TV by its address, for networks where none is found</source>
        <translation>Wählt einen Fernseher über seine Adresse, für Netzwerke, in denen keiner gefunden wird</translation>
    </message>
    <message>
        <source>Direction pad</source>
        <translation>Steuerkreuz</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Moves up; hold to repeat</source>
        <translation>Bewegt nach oben; gedrückt halten, um zu wiederholen</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Nach links</translation>
    </message>
    <message>
        <source>Moves left; hold to repeat</source>
        <translation>Bewegt nach links; gedrückt halten, um zu wiederholen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Selects; hold for half a second for a long press</source>
        <translation>Wählt aus; eine halbe Sekunde gedrückt halten für einen langen Druck</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Nach rechts</translation>
    </message>
    <message>
        <source>Moves right; hold to repeat</source>
        <translation>Bewegt nach rechts; gedrückt halten, um zu wiederholen</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Moves down; hold to repeat</source>
        <translation>Bewegt nach unten; gedrückt halten, um zu wiederholen</translation>
    </message>
    <message>
        <source>MENU</source>
        <translation>MENÜ</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menü</translation>
    </message>
    <message>
        <source>Goes back</source>
        <translation>Geht zurück</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Wiedergabe/Pause</translation>
    </message>
    <message>
        <source>Plays or pauses</source>
        <translation>Spielt ab oder pausiert</translation>
    </message>
    <message>
        <source>Enter text</source>
        <translation>Text eingeben</translation>
    </message>
    <message>
        <source>Types text on the TV</source>
        <translation>Gibt Text auf dem Fernseher ein</translation>
    </message>
    <message>
        <source>App version</source>
        <translation>App-Version</translation>
    </message>
</context>
<context>
    <name>ServerAddress</name>
    <message>
        <source>the port is missing after &quot;:&quot;</source>
        <translation>nach &quot;:&quot; fehlt der Port</translation>
    </message>
    <message>
        <source>bad port %1: give a number from 1 to 65535</source>
        <translation>ungültiger Port %1: geben Sie eine Zahl von 1 bis 65535 an</translation>
    </message>
    <message>
        <source>bad IPv4 address %1: give four numbers from 0 to 255, as in 192.168.1.20</source>
        <translation>ungültige IPv4-Adresse %1: geben Sie vier Zahlen von 0 bis 255 an, wie in 192.168.1.20</translation>
    </message>
    <message>
        <source>%1 has no place in a host name (letters, digits, &quot;-&quot; and &quot;.&quot; only)</source>
        <translation>%1 gehört nicht in einen Hostnamen (nur Buchstaben, Ziffern, &quot;-&quot; und &quot;.&quot;)</translation>
    </message>
    <message>
        <source>the host name is too long: %1 characters, at most %2</source>
        <translation>der Hostname ist zu lang: %1 Zeichen, höchstens %2</translation>
    </message>
    <message>
        <source>the host name %1 has an empty label (&quot;..&quot; or a leading &quot;.&quot;)</source>
        <translation>der Hostname %1 hat einen leeren Namensteil (&quot;..&quot; oder ein &quot;.&quot; am Anfang)</translation>
    </message>
    <message>
        <source>the host name label %1 is too long: %2 characters, at most %3</source>
        <translation>der Namensteil %1 ist zu lang: %2 Zeichen, höchstens %3</translation>
    </message>
    <message>
        <source>the host name label %1 starts or ends with &quot;-&quot;</source>
        <translation>der Namensteil %1 beginnt oder endet mit &quot;-&quot;</translation>
    </message>
    <message>
        <source>bad zone %1 in the IPv6 address: give the interface, as in [fe80::1%eth0]</source>
        <translation>ungültige Zone %1 in der IPv6-Adresse: geben Sie die Schnittstelle an, wie in [fe80::1%eth0]</translation>
    </message>
    <message>
        <source>bad IPv6 address %1</source>
        <translation>ungültige IPv6-Adresse %1</translation>
    </message>
    <message>
        <source>the link-local address %1 needs its interface, as in [%2%eth0]</source>
        <translation>die link-lokale Adresse %1 braucht ihre Schnittstelle, wie in [%2%eth0]</translation>
    </message>
    <message>
        <source>a zone (%1) belongs only to a link-local address (fe80::...)</source>
        <translation>eine Zone (%1) gehört nur zu einer link-lokalen Adresse (fe80::...)</translation>
    </message>
    <message>
        <source>the address is empty</source>
        <translation>die Adresse ist leer</translation>
    </message>
    <message>
        <source>an address has no spaces</source>
        <translation>eine Adresse enthält keine Leerzeichen</translation>
    </message>
    <message>
        <source>give the address alone, without %1</source>
        <translation>geben Sie nur die Adresse an, ohne %1</translation>
    </message>
    <message>
        <source>an address has no path: leave out %1</source>
        <translation>eine Adresse hat keinen Pfad: lassen Sie %1 weg</translation>
    </message>
    <message>
        <source>&quot;]&quot; is missing after the IPv6 address</source>
        <translation>nach der IPv6-Adresse fehlt &quot;]&quot;</translation>
    </message>
    <message>
        <source>unexpected %1 after &quot;]&quot;: give [IPv6]:PORT</source>
        <translation>unerwartetes %1 nach &quot;]&quot;: geben Sie [IPv6]:PORT an</translation>
    </message>
    <message>
        <source>an IPv6 address goes in brackets, as in [fd77::5]:8080</source>
        <translation>eine IPv6-Adresse steht in eckigen Klammern, wie in [fd77::5]:8080</translation>
    </message>
    <message>
        <source>the host is missing before &quot;:&quot;</source>
        <translation>vor &quot;:&quot; fehlt der Host</translation>
    </message>
</context>
<context>
    <name>ViewController</name>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>none</source>
        <extracomment>What a screen reader says for a display that shows nothing.</extracomment>
        <translation>keine Angabe</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A display for screen readers: its caption, then what it shows (&quot;Server address: 10.0.0.5&quot;).</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Enter text</source>
        <translation>Text eingeben</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Connect by address</source>
        <translation>Mit Adresse verbinden</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>TVs found</source>
        <translation>Gefundene Fernseher</translation>
    </message>
</context>
<context>
    <name>platform::AlertController</name>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
</context>
</TS>
