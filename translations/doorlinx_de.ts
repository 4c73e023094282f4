<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CommandLine</name>
    <message>
        <source>Doorlinx, the client for SIP door intercoms. Without options it opens the main window.</source>
        <translation>Doorlinx, der Client für SIP-Türsprechstellen. Ohne Optionen öffnet er das Hauptfenster.</translation>
    </message>
    <message>
        <source>Runs the devices of Doorlinx.ini in the current folder without a window: talks to them, writes Logs/ and History.db, prints one line per event; ends on SIGTERM or SIGINT.</source>
        <translation>Betreibt die Geräte aus Doorlinx.ini im aktuellen Ordner ohne Fenster: spricht mit ihnen, schreibt Logs/ und History.db, gibt je Ereignis eine Zeile aus; endet bei SIGTERM oder SIGINT.</translation>
    </message>
    <message>
        <source>With --headless: prints no event lines.</source>
        <translation>Mit --headless: gibt keine Ereigniszeilen aus.</translation>
    </message>
    <message>
        <source>This program runs only with --headless; the window is doorlinx without options.</source>
        <translation>Dieses Programm läuft nur mit --headless; das Fenster ist doorlinx ohne Optionen.</translation>
    </message>
    <message>
        <source>Doorlinx already runs for this user: not started</source>
        <translation>Doorlinx läuft für diesen Benutzer bereits: nicht gestartet</translation>
    </message>
    <message>
        <source>%1: not started</source>
        <translation>%1: nicht gestartet</translation>
    </message>
    <message>
        <source>Doorlinx already runs as a service for this user, without a window (doorlinx --headless), and only one copy can talk to the intercoms. To use the window, stop the service first:
systemctl --user stop doorlinx-headless
(or press Ctrl+C in the terminal where doorlinx --headless was started), then start Doorlinx again.</source>
        <translation>Doorlinx läuft für diesen Benutzer bereits als Dienst ohne Fenster (doorlinx --headless), und nur eine Kopie kann mit den Sprechanlagen sprechen. Um das Fenster zu benutzen, beenden Sie zuerst den Dienst:
systemctl --user stop doorlinx-headless
(oder drücken Sie Strg+C im Terminal, in dem doorlinx --headless gestartet wurde), und starten Sie Doorlinx dann erneut.</translation>
    </message>
</context>
<context>
    <name>DeviceCsv</name>
    <message>
        <source>Expected 4 fields (name, address, port, passcode), found %1.</source>
        <translation>4 Felder erwartet (Name, Adresse, Port, Zugangscode), %1 gefunden.</translation>
    </message>
    <message>
        <source>A name is required.</source>
        <translation>Ein Name ist erforderlich.</translation>
    </message>
    <message>
        <source>The IP address is not a valid IPv4 address.</source>
        <translation>Die IP-Adresse ist keine gültige IPv4-Adresse.</translation>
    </message>
    <message>
        <source>The port must be an integer value between 1025 and 65534.</source>
        <translation>Der Port muss eine ganze Zahl zwischen 1025 und 65534 sein.</translation>
    </message>
    <message>
        <source>The passcode may only contain up to 4 of the numbers 0-9 and the characters &apos;*&apos; and &apos;#&apos;.</source>
        <translation>Der Zugangscode darf nur bis zu 4 der Ziffern 0-9 und der Zeichen &apos;*&apos; und &apos;#&apos; enthalten.</translation>
    </message>
    <message>
        <source>Line %1: a quoted field is not closed.</source>
        <translation>Zeile %1: Ein Feld in Anführungszeichen ist nicht geschlossen.</translation>
    </message>
    <message>
        <source>Line %1: text follows a closing quote.</source>
        <translation>Zeile %1: Text nach einem schließenden Anführungszeichen.</translation>
    </message>
    <message>
        <source>A device with this IP address already exists.</source>
        <translation>Ein Gerät mit dieser IP-Adresse ist bereits vorhanden.</translation>
    </message>
    <message>
        <source>The same IP address as line %1.</source>
        <translation>Dieselbe IP-Adresse wie Zeile %1.</translation>
    </message>
    <message>
        <source>The file holds more than %1 rows: at most %1 devices can be imported at a time.</source>
        <translation>Die Datei enthält mehr als %1 Zeilen: höchstens %1 Geräte können auf einmal importiert werden.</translation>
    </message>
</context>
<context>
    <name>DeviceForm</name>
    <message>
        <source>Port error</source>
        <translation>Portfehler</translation>
    </message>
    <message>
        <source>The port entered is invalid. The port must be a integer value between 1025 and 65534.</source>
        <translation>Der eingegebene Port ist ungültig. Der Port muss eine ganze Zahl zwischen 1025 und 65534 sein.</translation>
    </message>
    <message>
        <source>Passcode error</source>
        <translation>Zugangscodefehler</translation>
    </message>
    <message>
        <source>The passcode entered is invalid. The passcode may only contain the numbers 0-9 and the characters &apos;*&apos; and &apos;#&apos;.</source>
        <translation>Der eingegebene Zugangscode ist ungültig. Er darf nur die Ziffern 0-9 und die Zeichen &apos;*&apos; und &apos;#&apos; enthalten.</translation>
    </message>
    <message>
        <source>A port is required.</source>
        <translation>Ein Port ist erforderlich.</translation>
    </message>
    <message>
        <source>Invalid Name</source>
        <translation>Ungültiger Name</translation>
    </message>
</context>
<context>
    <name>DeviceRules</name>
    <message>
        <source>The name is longer than %1 characters.</source>
        <translation>Der Name ist länger als %1 Zeichen.</translation>
    </message>
    <message>
        <source>The name holds the control character %1 at position %2. A name cannot hold line breaks, tabs or other control characters.</source>
        <translation>Der Name enthält das Steuerzeichen %1 an Position %2. Ein Name darf keine Zeilenumbrüche, Tabulatoren oder andere Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>The name holds the text direction character %1 at position %2, which makes it read differently on screen.</source>
        <translation>Der Name enthält das Schreibrichtungszeichen %1 an Position %2, durch das er auf dem Bildschirm anders zu lesen ist.</translation>
    </message>
</context>
<context>
    <name>Doorlinx</name>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Closes the application</source>
        <translation>Beendet die Anwendung</translation>
    </message>
    <message>
        <source>&amp;Status Window</source>
        <translation>&amp;Statusfenster</translation>
    </message>
    <message>
        <source>Show/Hide the Status Data window</source>
        <translation>Statusfenster ein- oder ausblenden</translation>
    </message>
    <message>
        <source>&amp;Advanced Controls</source>
        <translation>&amp;Erweiterte Steuerung</translation>
    </message>
    <message>
        <source>Show/Hide the Advanced Controls window</source>
        <translation>Fenster Erweiterte Steuerung ein- oder ausblenden</translation>
    </message>
    <message>
        <source>&amp;Manage Devices</source>
        <translation>Geräte &amp;verwalten</translation>
    </message>
    <message>
        <source>Opens the Manage Devices window</source>
        <translation>Öffnet das Fenster Geräte verwalten</translation>
    </message>
    <message>
        <source>&amp;Global Settings</source>
        <translation>&amp;Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>Opens the Global Settings window</source>
        <translation>Öffnet das Fenster Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Login</source>
        <translation>&amp;Login</translation>
    </message>
    <message>
        <source>Login to gain access to View and Settings menu</source>
        <translation>Anmelden, um die Menüs Ansicht und Einstellungen freizuschalten</translation>
    </message>
    <message>
        <source>Log&amp;out</source>
        <translation>Log&amp;out</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Change &amp;Password</source>
        <translation>&amp;Passwort ändern</translation>
    </message>
    <message>
        <source>Change the User Password</source>
        <translation>Benutzerpasswort ändern</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>Doorlinx</source>
        <translation>Doorlinx</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>Disable Remote Connection</source>
        <translation>Fernzugriff sperren</translation>
    </message>
    <message>
        <source>IP:</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>Software:</source>
        <translation>Software:</translation>
    </message>
    <message>
        <source>Hardware:</source>
        <translation>Hardware:</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Verbindung:</translation>
    </message>
    <message>
        <source>Device Status:</source>
        <translation>Gerätestatus:</translation>
    </message>
    <message>
        <source>Call Number:</source>
        <translation>Rufnummer:</translation>
    </message>
    <message>
        <source>I/O Call Index:</source>
        <translation>E/A-Rufindex:</translation>
    </message>
    <message>
        <source>Relays</source>
        <translation>Relais</translation>
    </message>
    <message>
        <source>Relay 1</source>
        <translation>Relais 1</translation>
    </message>
    <message>
        <source>Relay 2</source>
        <translation>Relais 2</translation>
    </message>
    <message>
        <source>Phone Book:</source>
        <translation>Telefonbuch:</translation>
    </message>
    <message>
        <source>Call</source>
        <translation>Anrufen</translation>
    </message>
    <message>
        <source>Hang Up</source>
        <translation>Auflegen</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>Open Door</source>
        <translation>Tür öffnen</translation>
    </message>
    <message>
        <source>Refuse</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>  Intercom remote client by Veltrona  </source>
        <translation>  Fernsteuerung für Sprechanlagen von Veltrona  </translation>
    </message>
    <message numerus="yes">
        <source>%n ringing</source>
        <translation>
            <numerusform>%n klingelt</numerusform>
            <numerusform>%n klingeln</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Device Overview</source>
        <translation>&amp;Geräteübersicht</translation>
    </message>
    <message>
        <source>Shows every device at a glance</source>
        <translation>Zeigt alle Geräte auf einen Blick</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>SIP unregistered</source>
        <translation>SIP nicht registriert</translation>
    </message>
    <message>
        <source>SIP registered</source>
        <translation>SIP registriert</translation>
    </message>
    <message>
        <source>Calling</source>
        <translation>Ruft an</translation>
    </message>
    <message>
        <source>Ringing</source>
        <translation>Klingelt</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Logged In </source>
        <translation>Angemeldet </translation>
    </message>
    <message>
        <source>Logged Out </source>
        <translation>Abgemeldet </translation>
    </message>
    <message>
        <source>(no address)</source>
        <translation>(keine Adresse)</translation>
    </message>
    <message>
        <source>Cannot use %1 port %2: the address is not available or the port is taken</source>
        <translation>%1 Port %2 nicht nutzbar: Die Adresse fehlt oder der Port ist belegt</translation>
    </message>
    <message>
        <source>Doorlinx.ini is read-only: changes are not saved</source>
        <translation>Doorlinx.ini ist schreibgeschützt: Änderungen werden nicht gespeichert</translation>
    </message>
    <message>
        <source>Doorlinx.ini was damaged: a copy is in Doorlinx.ini.bak</source>
        <translation>Doorlinx.ini war beschädigt: eine Kopie liegt in Doorlinx.ini.bak</translation>
    </message>
    <message>
        <source>Doorlinx.ini was damaged and cannot be copied: changes are not saved</source>
        <translation>Doorlinx.ini war beschädigt und lässt sich nicht kopieren: Änderungen werden nicht gespeichert</translation>
    </message>
    <message>
        <source>Doorlinx.ini not saved: changes may be lost</source>
        <translation>Doorlinx.ini nicht gespeichert: Änderungen können verloren gehen</translation>
    </message>
    <message>
        <source>Cannot send to %1 port %2: %3</source>
        <translation>Senden an %1 Port %2 nicht möglich: %3</translation>
    </message>
    <message>
        <source>&amp;History</source>
        <translation>&amp;Verlauf</translation>
    </message>
    <message>
        <source>Show/Hide the History window</source>
        <translation>Verlaufsfenster anzeigen/ausblenden</translation>
    </message>
    <message>
        <source>The Call Index must be a number from 1 to 116.</source>
        <translation>Der Rufindex muss eine Zahl von 1 bis 116 sein.</translation>
    </message>
    <message>
        <source>Index error</source>
        <translation>Indexfehler</translation>
    </message>
    <message>
        <source>&amp;Home Automation...</source>
        <translation>&amp;Hausautomation...</translation>
    </message>
    <message>
        <source>Connects the devices to the building&apos;s automation over MQTT</source>
        <translation>Verbindet die Geräte über MQTT mit der Gebäudeautomation</translation>
    </message>
    <message>
        <source>Doorlinx.ini is a symbolic link: changes are not saved</source>
        <translation>Doorlinx.ini ist eine symbolische Verknüpfung: Änderungen werden nicht gespeichert</translation>
    </message>
    <message>
        <source>Unknown hardware ID: %1</source>
        <translation>Unbekannte Hardware-ID: %1</translation>
    </message>
    <message>
        <source>A door is ringing. Quit anyway?</source>
        <translation>Eine Tür klingelt. Trotzdem beenden?</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>Change Password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>You are logged in with the installation&apos;s default password. Set a password of your own now?</source>
        <translation>Sie sind mit dem Standardpasswort der Installation angemeldet. Jetzt ein eigenes Passwort festlegen?</translation>
    </message>
    <message>
        <source>Change Password...</source>
        <translation>Passwort ändern...</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Log in (default password: see &apos;man doorlinx&apos;),
then Settings &gt; Manage Devices</source>
        <translation>Anmelden (Standardpasswort: siehe &apos;man doorlinx&apos;),
dann Einstellungen &gt; Geräte verwalten</translation>
    </message>
    <message>
        <source>Log in (default password: see %1),
then Settings &gt; Manage Devices</source>
        <translation>Anmelden (Standardpasswort: siehe %1),
dann Einstellungen &gt; Geräte verwalten</translation>
    </message>
    <message>
        <source>Central Call</source>
        <translation>Zentrale</translation>
    </message>
    <message>
        <source>Call Button %1</source>
        <translation>Ruftaste %1</translation>
    </message>
    <message>
        <source>Enter Index</source>
        <translation>Index eingeben</translation>
    </message>
    <message>
        <source>Doorlinx.ini is not a regular file: not read or saved</source>
        <translation>Doorlinx.ini ist keine gewöhnliche Datei: nicht gelesen, nicht gespeichert</translation>
    </message>
    <message>
        <source>Doorlinx.ini belongs to another user: changes are not saved</source>
        <translation>Doorlinx.ini gehört einem anderen Benutzer: Änderungen werden nicht gespeichert</translation>
    </message>
    <message>
        <source>Doorlinx.ini was replaced: changes are not saved</source>
        <translation>Doorlinx.ini wurde ersetzt: Änderungen werden nicht gespeichert</translation>
    </message>
    <message>
        <source>%1: on</source>
        <translation>%1: an</translation>
    </message>
    <message>
        <source>%1: off</source>
        <translation>%1: aus</translation>
    </message>
    <message>
        <source>Call index</source>
        <translation>Anrufindex</translation>
    </message>
    <message>
        <source>Blocked</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Site offline: %1</source>
        <translation>Standort offline: %1</translation>
    </message>
    <message>
        <source>Site offline: connecting to %1:%2</source>
        <translation>Standort offline: Verbindung zu %1:%2 wird aufgebaut</translation>
    </message>
    <message>
        <source>Site offline: no broker, retrying in %1 s</source>
        <translation>Standort offline: kein Broker, neuer Versuch in %1 s</translation>
    </message>
    <message>
        <source>Site offline: the gateway is not connected</source>
        <translation>Standort offline: das Gateway ist nicht verbunden</translation>
    </message>
    <message>
        <source>Answered at %1</source>
        <translation>Angenommen bei %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Managed at the gateway</source>
        <translation>Wird am Gateway verwaltet</translation>
    </message>
    <message>
        <source>S&amp;ite...</source>
        <translation>S&amp;tandort...</translation>
    </message>
    <message>
        <source>Local devices, or a desk of a gateway on a broker</source>
        <translation>Lokale Geräte oder ein Arbeitsplatz eines Gateways an einem Broker</translation>
    </message>
    <message>
        <source>The site changes at the next start</source>
        <translation>Der Standort wechselt beim nächsten Start</translation>
    </message>
    <message>
        <source>%1:%2 in use or unavailable</source>
        <translation>%1:%2 belegt oder nicht verfügbar</translation>
    </message>
    <message>
        <source>Add the first device: Settings &gt; Manage Devices</source>
        <translation>Das erste Gerät hinzufügen: Einstellungen &gt; Geräte verwalten</translation>
    </message>
    <message>
        <source>Log in (default password: see the documentation),
then Settings &gt; Manage Devices</source>
        <translation>Anmelden (Standardpasswort: siehe die Dokumentation),
dann Einstellungen &gt; Geräte verwalten</translation>
    </message>
</context>
<context>
    <name>cAddDeviceDialog</name>
    <message>
        <source>Add Device</source>
        <translation>Gerät hinzufügen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP-Adresse:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Authentication:</source>
        <translation>Zugangscode:</translation>
    </message>
    <message>
        <source>Invalid Name</source>
        <translation>Ungültiger Name</translation>
    </message>
    <message>
        <source>A name is required to add the device.</source>
        <translation>Zum Hinzufügen des Geräts ist ein Name nötig.</translation>
    </message>
    <message>
        <source>IP error</source>
        <translation>IP-Fehler</translation>
    </message>
    <message>
        <source>The IP entered is not a valid IPv4 address.</source>
        <translation>Die eingegebene IP ist keine gültige IPv4-Adresse.</translation>
    </message>
    <message>
        <source>Duplicate Device</source>
        <translation>Gerät doppelt</translation>
    </message>
    <message>
        <source>Couldn&apos;t add device. A device with this IP address already exists.</source>
        <translation>Das Gerät konnte nicht hinzugefügt werden. Ein Gerät mit dieser IP-Adresse gibt es bereits.</translation>
    </message>
</context>
<context>
    <name>cAdvancedControls</name>
    <message>
        <source>Advanced Controls</source>
        <translation>Erweiterte Steuerung</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Relays / IOs</source>
        <translation>Relais / E/As</translation>
    </message>
    <message>
        <source>Relay 1</source>
        <translation>Relais 1</translation>
    </message>
    <message>
        <source>Relay 2</source>
        <translation>Relais 2</translation>
    </message>
    <message>
        <source>I/O 1</source>
        <translation>E/A 1</translation>
    </message>
    <message>
        <source>I/O 2</source>
        <translation>E/A 2</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Fernbedienung</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Befehl</translation>
    </message>
    <message>
        <source>Selected device</source>
        <translation>Ausgewähltes Gerät</translation>
    </message>
    <message>
        <source>Relay duration in seconds</source>
        <translation>Relaisdauer in Sekunden</translation>
    </message>
    <message>
        <source>Remote key</source>
        <translation>Fernbedienungstaste</translation>
    </message>
    <message>
        <source>Remote parameter %1</source>
        <translation>Fernparameter %1</translation>
    </message>
    <message>
        <source>Command parameter %1</source>
        <translation>Befehlsparameter %1</translation>
    </message>
    <message>
        <source>Command letter</source>
        <translation>Befehlsbuchstabe</translation>
    </message>
</context>
<context>
    <name>cAlertSettingsBox</name>
    <message>
        <source>Alerts</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Keep running in the tray when the window is closed</source>
        <translation>Beim Schließen des Fensters im Infobereich weiterlaufen</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Bei der Anmeldung starten</translation>
    </message>
</context>
<context>
    <name>cChangePasswordDialog</name>
    <message>
        <source>Change Password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Enter new Password:</source>
        <translation>Neues Passwort:</translation>
    </message>
    <message>
        <source>Repeat new Password:</source>
        <translation>Neues Passwort wiederholen:</translation>
    </message>
    <message>
        <source>Enter old password:</source>
        <translation>Altes Passwort:</translation>
    </message>
    <message>
        <source>The new password must be at least 4 characters long.</source>
        <translation>Das neue Passwort muss mindestens 4 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>The new password entered is invalid.</source>
        <translation>Das eingegebene neue Passwort ist ungültig.</translation>
    </message>
    <message>
        <source>The repeated password does not match.</source>
        <translation>Die Wiederholung stimmt nicht mit dem neuen Passwort überein.</translation>
    </message>
    <message>
        <source>The old password entered is invalid.</source>
        <translation>Das eingegebene alte Passwort ist ungültig.</translation>
    </message>
    <message>
        <source>Password Error</source>
        <translation>Passwortfehler</translation>
    </message>
</context>
<context>
    <name>cDeskGateway</name>
    <message>
        <source>Desks: %1 %2, retrying in %3 s</source>
        <translation>Arbeitsplätze: %1 %2, neuer Versuch in %3 s</translation>
    </message>
    <message>
        <source>Desks: connecting to %1</source>
        <translation>Arbeitsplätze: Verbindung zu %1 wird aufgebaut</translation>
    </message>
    <message>
        <source>Desks: another gateway (%1) already serves %2 on %3; this one does not serve</source>
        <translation>Arbeitsplätze: ein anderes Gateway (%1) bedient %2 bereits auf %3; dieses bedient nicht</translation>
    </message>
    <message>
        <source>Desks: serving %1 on %2</source>
        <translation>Arbeitsplätze: %1 wird auf %2 bedient</translation>
    </message>
</context>
<context>
    <name>cDeskHistory</name>
    <message>
        <source>%1. The gateway&apos;s history shows again when the site is back.</source>
        <translation>%1. Der Verlauf des Gateways erscheint wieder, sobald der Standort zurück ist.</translation>
    </message>
    <message>
        <source>The gateway&apos;s history could not be read: %1.</source>
        <translation>Der Verlauf des Gateways konnte nicht gelesen werden: %1.</translation>
    </message>
    <message>
        <source>History is not kept at the gateway: its History.db could not be opened.</source>
        <translation>Das Gateway führt keinen Verlauf: seine History.db konnte nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>cDesktopNotifier</name>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>%1 is ringing</source>
        <translation>%1 klingelt</translation>
    </message>
    <message>
        <source>%1 is connected</source>
        <translation>%1 ist verbunden</translation>
    </message>
    <message>
        <source>Call number: %1</source>
        <translation>Rufnummer: %1</translation>
    </message>
    <message>
        <source>Door opened</source>
        <translation>Tür geöffnet</translation>
    </message>
    <message>
        <source>Missed ring: %1</source>
        <translation>Verpasster Ruf: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n missed rings: %1</source>
        <translation>
            <numerusform>%n verpasster Ruf: %1</numerusform>
            <numerusform>%n verpasste Rufe: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Call back</source>
        <translation>Zurückrufen</translation>
    </message>
    <message>
        <source>Show overview</source>
        <translation>Übersicht anzeigen</translation>
    </message>
    <message numerus="yes">
        <source>%n doors ringing</source>
        <translation>
            <numerusform>%n Tür klingelt</numerusform>
            <numerusform>%n Türen klingeln</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n doors with missed rings</source>
        <translation>
            <numerusform>%n Tür mit verpassten Rufen</numerusform>
            <numerusform>%n Türen mit verpassten Rufen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n earlier</source>
        <translation>
            <numerusform>%n weiterer zuvor</numerusform>
            <numerusform>%n weitere zuvor</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>cDeviceImportDialog</name>
    <message>
        <source>Import Devices</source>
        <translation>Geräte importieren</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Zeile</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Added</source>
        <translation>Wird hinzugefügt</translation>
    </message>
    <message numerus="yes">
        <source>%n device(s) will be added.</source>
        <translation>
            <numerusform>%n Gerät wird hinzugefügt.</numerusform>
            <numerusform>%n Geräte werden hinzugefügt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) refused.</source>
        <translation>
            <numerusform>%n Zeile abgelehnt.</numerusform>
            <numerusform>%n Zeilen abgelehnt.</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Import</source>
        <translation>&amp;Importieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Rows to import</source>
        <translation>Zu importierende Zeilen</translation>
    </message>
</context>
<context>
    <name>cDeviceOverview</name>
    <message>
        <source>Device Overview</source>
        <translation>Geräteübersicht</translation>
    </message>
    <message>
        <source>Select in Main Window</source>
        <translation>Im Hauptfenster auswählen</translation>
    </message>
    <message>
        <source>Filter by name or address</source>
        <translation>Nach Name oder Adresse filtern</translation>
    </message>
    <message>
        <source>Shows the devices whose name or address holds this text (Ctrl+F); a ringing device is always shown</source>
        <translation>Zeigt die Geräte, deren Name oder Adresse diesen Text enthält (Strg+F); ein klingelndes Gerät wird immer gezeigt</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Clear filter</source>
        <translation>Filter leeren</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>%1 to %2 sort by a column from the keyboard</source>
        <translation>%1 bis %2 sortieren per Tastatur nach einer Spalte</translation>
    </message>
</context>
<context>
    <name>cDeviceOverviewModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Device Status</source>
        <translation>Gerätestatus</translation>
    </message>
    <message>
        <source>Call Number</source>
        <translation>Rufnummer</translation>
    </message>
    <message>
        <source>Relays</source>
        <translation>Relais</translation>
    </message>
    <message>
        <source>Last Event</source>
        <translation>Letztes Ereignis</translation>
    </message>
    <message>
        <source>Missed Rings</source>
        <translation>Verpasste Rufe</translation>
    </message>
    <message>
        <source>1: %1  2: %2</source>
        <translation>1: %1  2: %2</translation>
    </message>
    <message>
        <source>on</source>
        <translation>ein</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
    </message>
    <message>
        <source>Blocked</source>
        <translation>Gesperrt</translation>
    </message>
</context>
<context>
    <name>cDeviceOverviewProxy</name>
    <message>
        <source>1 device</source>
        <translation>1 Gerät</translation>
    </message>
    <message>
        <source>%1 devices</source>
        <translation>%1 Geräte</translation>
    </message>
    <message>
        <source>%1 of 1 device</source>
        <translation>%1 von 1 Gerät</translation>
    </message>
    <message>
        <source>%1 of %2 devices</source>
        <translation>%1 von %2 Geräten</translation>
    </message>
    <message>
        <source>%1: %2 online, %3 offline</source>
        <translation>%1: %2 online, %3 offline</translation>
    </message>
    <message>
        <source>, %1 blocked</source>
        <translation>, %1 gesperrt</translation>
    </message>
    <message>
        <source>, %1 ringing, %2 missed</source>
        <translation>, %1 klingelnd, %2 verpasst</translation>
    </message>
</context>
<context>
    <name>cEditDeviceDialog</name>
    <message>
        <source>Edit Device</source>
        <translation>Gerät bearbeiten</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP-Adresse:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Authentication:</source>
        <translation>Zugangscode:</translation>
    </message>
</context>
<context>
    <name>cExpertPassDialog</name>
    <message>
        <source>Global Settings</source>
        <translation>Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Please enter Expert Mode password:</source>
        <translation>Bitte das Passwort für den Expertenmodus eingeben:</translation>
    </message>
    <message>
        <source>Password Error</source>
        <translation>Passwortfehler</translation>
    </message>
    <message>
        <source>The password entered is invalid.</source>
        <translation>Das eingegebene Passwort ist ungültig.</translation>
    </message>
</context>
<context>
    <name>cGlobalSettingsDialog</name>
    <message>
        <source>Global Settings</source>
        <translation>Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>Network Interface</source>
        <translation>Netzwerkschnittstelle</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP-Adresse:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Relay Names:</source>
        <translation>Relaisnamen:</translation>
    </message>
    <message>
        <source>Relay 1:</source>
        <translation>Relais 1:</translation>
    </message>
    <message>
        <source>Relay 2:</source>
        <translation>Relais 2:</translation>
    </message>
    <message>
        <source>Expert Mode</source>
        <translation>Expertenmodus</translation>
    </message>
    <message>
        <source>Activate Expert Mode</source>
        <translation>Expertenmodus aktivieren</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Port Error</source>
        <translation>Portfehler</translation>
    </message>
    <message>
        <source>The port entered ist invalid.</source>
        <translation>Der eingegebene Port ist ungültig.</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>all</source>
        <translation>alle</translation>
    </message>
    <message>
        <source>Keep history for</source>
        <translation>Verlauf aufbewahren für</translation>
    </message>
    <message>
        <source>days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>The port must be a number from 1025 to 65534</source>
        <translation>Der Port muss eine Zahl von 1025 bis 65534 sein</translation>
    </message>
    <message>
        <source>Keep log files for</source>
        <translation>Protokolldateien aufbewahren für</translation>
    </message>
</context>
<context>
    <name>cHistoryCallModel</name>
    <message>
        <source>Answered</source>
        <translation>Angenommen</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Abgewiesen</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Verpasst</translation>
    </message>
    <message>
        <source>Door opened</source>
        <translation>Tür geöffnet</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Blocked</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Ongoing</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Outgoing call</source>
        <translation>Ausgehender Anruf</translation>
    </message>
    <message>
        <source>Ring</source>
        <translation>Klingeln</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Call Number</source>
        <translation>Rufnummer</translation>
    </message>
</context>
<context>
    <name>cHistoryModel</name>
    <message>
        <source>Ring</source>
        <translation>Klingeln</translation>
    </message>
    <message>
        <source>Answered</source>
        <translation>Angenommen</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Abgewiesen</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Verpasst</translation>
    </message>
    <message>
        <source>Call</source>
        <translation>Anruf</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>Beendet</translation>
    </message>
    <message>
        <source>Door</source>
        <translation>Tür</translation>
    </message>
    <message>
        <source>Unanswered</source>
        <translation>Unbestätigt</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Ereignis</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Befehl</translation>
    </message>
    <message>
        <source>after timeout</source>
        <translation>nach Zeitüberschreitung</translation>
    </message>
    <message>
        <source>after reset</source>
        <translation>nach Neustart</translation>
    </message>
    <message>
        <source>no datagram for 30 s</source>
        <translation>30 s lang kein Datagramm</translation>
    </message>
    <message>
        <source>call</source>
        <translation>Anruf</translation>
    </message>
    <message>
        <source>accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>refuse</source>
        <translation>Abweisen</translation>
    </message>
    <message>
        <source>open-door</source>
        <translation>Tür öffnen</translation>
    </message>
    <message>
        <source>hang-up</source>
        <translation>Auflegen</translation>
    </message>
    <message>
        <source>block</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>unblock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>seen</source>
        <translation>gesehen</translation>
    </message>
    <message>
        <source>tray</source>
        <translation>Infobereich</translation>
    </message>
    <message>
        <source>notification</source>
        <translation>Benachrichtigung</translation>
    </message>
    <message>
        <source>overview</source>
        <translation>Geräteübersicht</translation>
    </message>
    <message>
        <source>mqtt</source>
        <translation>MQTT</translation>
    </message>
    <message>
        <source>home automation</source>
        <translation>Hausautomation</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Fernsteuerung</translation>
    </message>
    <message>
        <source>Keypad</source>
        <translation>Tastenfeld</translation>
    </message>
    <message>
        <source>Relay %1</source>
        <translation>Relais %1</translation>
    </message>
    <message>
        <source>I/O %1</source>
        <translation>E/A %1</translation>
    </message>
    <message>
        <source>%1 switched on</source>
        <translation>%1 eingeschaltet</translation>
    </message>
    <message>
        <source>%1 switched off</source>
        <translation>%1 ausgeschaltet</translation>
    </message>
    <message>
        <source>%1 activated for %2 seconds</source>
        <translation>%1 für %2 Sekunden aktiviert</translation>
    </message>
    <message>
        <source>%1 by %2 (Call Index: %3)</source>
        <translation>%1 durch %2 (Anrufindex: %3)</translation>
    </message>
    <message>
        <source>blocked</source>
        <translation>gesperrt</translation>
    </message>
    <message>
        <source>Call Index: %1</source>
        <translation>Anrufindex: %1</translation>
    </message>
    <message>
        <source>blocked: %1</source>
        <translation>gesperrt: %1</translation>
    </message>
    <message>
        <source>%1 via %2</source>
        <translation>%1 über %2</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 bei %2</translation>
    </message>
    <message>
        <source>added</source>
        <translation>hinzugefügt</translation>
    </message>
    <message>
        <source>edited</source>
        <translation>geändert</translation>
    </message>
    <message>
        <source>removed</source>
        <translation>entfernt</translation>
    </message>
    <message>
        <source>frame</source>
        <translation>Rahmen</translation>
    </message>
</context>
<context>
    <name>cHistoryWindow</name>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>Export CSV...</source>
        <translation>CSV exportieren...</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>All devices</source>
        <translation>Alle Geräte</translation>
    </message>
    <message>
        <source>All events</source>
        <translation>Alle Ereignisse</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>Event:</source>
        <translation>Ereignis:</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>History is not kept: History.db could not be opened.</source>
        <translation>Kein Verlauf: History.db konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Export History</source>
        <translation>Verlauf exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>All outcomes</source>
        <translation>Alle Ergebnisse</translation>
    </message>
    <message>
        <source>Shows the rows of the ticked kinds; tick several at once</source>
        <translation>Zeigt die Zeilen der angehakten Arten; mehrere zugleich möglich</translation>
    </message>
    <message>
        <source>&amp;Events</source>
        <translation>&amp;Ereignisse</translation>
    </message>
    <message>
        <source>&amp;Calls</source>
        <translation>&amp;Anrufe</translation>
    </message>
    <message>
        <source>Outcome:</source>
        <translation>Ergebnis:</translation>
    </message>
    <message>
        <source>%1 selected</source>
        <translation>%1 ausgewählt</translation>
    </message>
    <message>
        <source>First day</source>
        <translation>Erster Tag</translation>
    </message>
    <message>
        <source>Last day</source>
        <translation>Letzter Tag</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Ereignisse</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Anrufe</translation>
    </message>
    <message>
        <source>Exported the newest %1 rows to %2; the older ones were left out.</source>
        <translation>Die neuesten %1 Zeilen wurden nach %2 exportiert; die älteren wurden ausgelassen.</translation>
    </message>
    <message>
        <source>Exporting...</source>
        <translation>Wird exportiert...</translation>
    </message>
</context>
<context>
    <name>cHomeAutomationBridge</name>
    <message>
        <source>Home automation: off, %1</source>
        <translation>Hausautomation: aus, %1</translation>
    </message>
    <message>
        <source>Home automation: connecting to %1:%2</source>
        <translation>Hausautomation: verbinde mit %1:%2</translation>
    </message>
    <message>
        <source>Home automation: connected to %1</source>
        <translation>Hausautomation: verbunden mit %1</translation>
    </message>
    <message>
        <source>Home automation: %1 %2, retrying in %3 s</source>
        <translation>Hausautomation: %1 %2, neuer Versuch in %3 s</translation>
    </message>
</context>
<context>
    <name>cHomeAutomationDialog</name>
    <message>
        <source>Home Automation</source>
        <translation>Hausautomation</translation>
    </message>
    <message>
        <source>Connect to an MQTT broker</source>
        <translation>Mit einem MQTT-Broker verbinden</translation>
    </message>
    <message>
        <source>Broker</source>
        <translation>Broker</translation>
    </message>
    <message>
        <source>TLS</source>
        <translation>TLS</translation>
    </message>
    <message>
        <source>(unchanged)</source>
        <translation>(unverändert)</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>CA file:</source>
        <translation>CA-Datei:</translation>
    </message>
    <message>
        <source>Certificate:</source>
        <translation>Zertifikat:</translation>
    </message>
    <message>
        <source>Key file:</source>
        <translation>Schlüsseldatei:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Client id:</source>
        <translation>Client-ID:</translation>
    </message>
    <message>
        <source>Topics</source>
        <translation>Topics</translation>
    </message>
    <message>
        <source>Home Assistant discovery</source>
        <translation>Home-Assistant-Discovery</translation>
    </message>
    <message>
        <source>Allow the automation to open the door</source>
        <translation>Der Automation das Öffnen der Tür erlauben</translation>
    </message>
    <message>
        <source>Base topic:</source>
        <translation>Basis-Topic:</translation>
    </message>
    <message>
        <source>Discovery prefix:</source>
        <translation>Discovery-Präfix:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>cHomeAutomationSettings</name>
    <message>
        <source>The base topic must not be empty.</source>
        <translation>Das Basis-Topic darf nicht leer sein.</translation>
    </message>
    <message>
        <source>The discovery prefix must not be empty.</source>
        <translation>Das Discovery-Präfix darf nicht leer sein.</translation>
    </message>
    <message>
        <source>The base topic must not contain the wildcards + or #.</source>
        <translation>Das Basis-Topic darf die Platzhalter + und # nicht enthalten.</translation>
    </message>
    <message>
        <source>The discovery prefix must not contain the wildcards + or #.</source>
        <translation>Das Discovery-Präfix darf die Platzhalter + und # nicht enthalten.</translation>
    </message>
    <message>
        <source>The base topic must be levels of text between single slashes.</source>
        <translation>Das Basis-Topic muss aus Textebenen zwischen einzelnen Schrägstrichen bestehen.</translation>
    </message>
    <message>
        <source>The discovery prefix must be levels of text between single slashes.</source>
        <translation>Das Discovery-Präfix muss aus Textebenen zwischen einzelnen Schrägstrichen bestehen.</translation>
    </message>
    <message>
        <source>The broker host must not be empty.</source>
        <translation>Der Broker-Host darf nicht leer sein.</translation>
    </message>
    <message>
        <source>The broker host %1 is no host name or address.</source>
        <translation>Der Broker-Host %1 ist kein Hostname und keine Adresse.</translation>
    </message>
    <message>
        <source>The broker port must be a number from 1 to 65535.</source>
        <translation>Der Broker-Port muss eine Zahl von 1 bis 65535 sein.</translation>
    </message>
    <message>
        <source>TLS needs a CA file.</source>
        <translation>TLS braucht eine CA-Datei.</translation>
    </message>
    <message>
        <source>The CA file %1 does not exist.</source>
        <translation>Die CA-Datei %1 existiert nicht.</translation>
    </message>
    <message>
        <source>The CA file %1 cannot be read.</source>
        <translation>Die CA-Datei %1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>A client certificate needs its key file, and a key file its certificate.</source>
        <translation>Ein Client-Zertifikat braucht seine Schlüsseldatei und eine Schlüsseldatei ihr Zertifikat.</translation>
    </message>
    <message>
        <source>A client certificate needs TLS switched on.</source>
        <translation>Ein Client-Zertifikat braucht eingeschaltetes TLS.</translation>
    </message>
    <message>
        <source>The certificate file %1 does not exist.</source>
        <translation>Die Zertifikatsdatei %1 existiert nicht.</translation>
    </message>
    <message>
        <source>The certificate file %1 cannot be read.</source>
        <translation>Die Zertifikatsdatei %1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The key file %1 does not exist.</source>
        <translation>Die Schlüsseldatei %1 existiert nicht.</translation>
    </message>
    <message>
        <source>The key file %1 cannot be read.</source>
        <translation>Die Schlüsseldatei %1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>A password needs a user name.</source>
        <translation>Ein Passwort braucht einen Benutzernamen.</translation>
    </message>
    <message>
        <source>The client id is too long.</source>
        <translation>Die Client-ID ist zu lang.</translation>
    </message>
    <message>
        <source>The broker password cannot hold a zero character.</source>
        <translation>Das Broker-Passwort darf kein Nullzeichen enthalten.</translation>
    </message>
</context>
<context>
    <name>cLoginDialog</name>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Enter password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Password Error</source>
        <translation>Passwortfehler</translation>
    </message>
    <message>
        <source>The password entered is invalid.</source>
        <translation>Das eingegebene Passwort ist ungültig.</translation>
    </message>
</context>
<context>
    <name>cManageDevicesDialog</name>
    <message>
        <source>Manage Devices</source>
        <translation>Geräte verwalten</translation>
    </message>
    <message>
        <source>&amp;Add Device</source>
        <translation>Gerät &amp;hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Edit Device</source>
        <translation>Gerät &amp;bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Remove Device</source>
        <translation>Gerät &amp;entfernen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP-Adresse:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Remove Device</source>
        <translation>Gerät entfernen</translation>
    </message>
    <message>
        <source>Do you really want to remove the device?</source>
        <translation>Soll das Gerät wirklich entfernt werden?</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <translation>&amp;Importieren...</translation>
    </message>
    <message>
        <source>E&amp;xport...</source>
        <translation>E&amp;xportieren...</translation>
    </message>
    <message>
        <source>Import Devices</source>
        <translation>Geräte importieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Import error</source>
        <translation>Importfehler</translation>
    </message>
    <message>
        <source>The file could not be read.</source>
        <translation>Die Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The file is not a CSV file.</source>
        <translation>Die Datei ist keine CSV-Datei.</translation>
    </message>
    <message>
        <source>Export Devices</source>
        <translation>Geräte exportieren</translation>
    </message>
    <message>
        <source>Export error</source>
        <translation>Exportfehler</translation>
    </message>
    <message>
        <source>The device list could not be written.</source>
        <translation>Die Geräteliste konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Only a regular file can be imported.</source>
        <translation>Nur eine gewöhnliche Datei kann importiert werden.</translation>
    </message>
    <message>
        <source>The file is larger than 4 MB, too large for a device list.</source>
        <translation>Die Datei ist größer als 4 MB, zu groß für eine Geräteliste.</translation>
    </message>
    <message>
        <source></source>
        <translation>Nur eine reguläre Datei kann importiert werden.</translation>
    </message>
</context>
<context>
    <name>cSingleInstance</name>
    <message>
        <source>No private folder for the single-instance guard: another copy may run beside this one</source>
        <translation>Kein privater Ordner für die Einzelinstanz-Sperre: eine weitere Kopie kann daneben laufen</translation>
    </message>
    <message>
        <source>The single-instance guard cannot lock %1: another copy may run beside this one</source>
        <translation>Die Einzelinstanz-Sperre kann %1 nicht sperren: eine weitere Kopie kann daneben laufen</translation>
    </message>
    <message>
        <source>The single-instance guard cannot listen at %1 (%2): another copy may run beside this one</source>
        <translation>Die Einzelinstanz-Sperre kann nicht an %1 lauschen (%2): eine weitere Kopie kann daneben laufen</translation>
    </message>
</context>
<context>
    <name>cSiteDialog</name>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Local devices (this computer talks to the intercoms)</source>
        <translation>Lokale Geräte (dieser Rechner spricht mit den Sprechstellen)</translation>
    </message>
    <message>
        <source>A gateway on a broker (this window is a desk)</source>
        <translation>Ein Gateway an einem Broker (dieses Fenster ist ein Arbeitsplatz)</translation>
    </message>
    <message>
        <source>Desk name</source>
        <translation>Name des Arbeitsplatzes</translation>
    </message>
    <message>
        <source>Broker host</source>
        <translation>Broker-Host</translation>
    </message>
    <message>
        <source>Broker port</source>
        <translation>Broker-Port</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Desk name:</source>
        <translation>Name des Arbeitsplatzes:</translation>
    </message>
    <message>
        <source>Broker host:</source>
        <translation>Broker-Host:</translation>
    </message>
    <message>
        <source>Broker port:</source>
        <translation>Broker-Port:</translation>
    </message>
    <message>
        <source>The broker&apos;s login and TLS are set in Home Automation. A change takes effect at the next start.</source>
        <translation>Anmeldung und TLS des Brokers werden unter Hausautomation eingestellt. Eine Änderung gilt ab dem nächsten Start.</translation>
    </message>
    <message>
        <source>The broker host must not be empty.</source>
        <translation>Der Broker-Host darf nicht leer sein.</translation>
    </message>
    <message>
        <source>The broker port must be a number from 1 to 65535.</source>
        <translation>Der Broker-Port muss eine Zahl von 1 bis 65535 sein.</translation>
    </message>
</context>
<context>
    <name>cStatusMessageModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Seq#</source>
        <translation>Seq.-Nr.</translation>
    </message>
    <message>
        <source>Status Message</source>
        <translation>Statusmeldung</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Parameter</translation>
    </message>
</context>
<context>
    <name>cStatusWindow</name>
    <message>
        <source>Status Window</source>
        <translation>Statusfenster</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Write Logfile</source>
        <translation>Logdatei</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Show all devices</source>
        <translation>Alle Geräte anzeigen</translation>
    </message>
    <message>
        <source>Shown device</source>
        <translation>Angezeigtes Gerät</translation>
    </message>
    <message>
        <source>Status messages</source>
        <translation>Statusmeldungen</translation>
    </message>
</context>
<context>
    <name>cTrayIcon</name>
    <message>
        <source>Ringing: %1</source>
        <translation>Es klingelt: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n device(s) offline</source>
        <translation>
            <numerusform>%n Gerät offline</numerusform>
            <numerusform>%n Geräte offline</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n missed ring(s)</source>
        <translation>
            <numerusform>%n verpasster Ruf</numerusform>
            <numerusform>%n verpasste Rufe</numerusform>
        </translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Device Overview</source>
        <translation>Geräteübersicht</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Blocked: %1</source>
        <translation>Gesperrt: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n more in the Device Overview</source>
        <translation>
            <numerusform>%n weiteres in der Geräteübersicht</numerusform>
            <numerusform>%n weitere in der Geräteübersicht</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: blocked</source>
        <translation>%1: gesperrt</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n missed ring(s)</source>
        <translation>
            <numerusform>%1: %n verpasster Ruf</numerusform>
            <numerusform>%1: %n verpasste Rufe</numerusform>
        </translation>
    </message>
</context>
</TS>
