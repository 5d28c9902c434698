// The library's string table. Texts the suite shows in every language that
// has them; a language without a block falls back to English.
#include "calibration/CalibrationUIApp.h"

namespace {

// A raw literal, so the quotes need no escapes and each \n in a text stays a backslash and an n in
// the XML. A real line break would not do there, since XML normalises it to a space inside an
// attribute value. The XML declaration has to be the very first characters, so nothing may come
// between the opening delimiter and it. The accented letters must reach the array as UTF-8, as the
// declaration promises, and a literal & or < in a text must be written as an entity.
constexpr char kStringTable[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<StringTable xmlns="urn:kavro:calibration-strings">
  <!-- English -->
  <Language Id="en">
    <String Id="Servicename" Value="Kavro System Preferences"/>
    <String Id="Servicedesc" Value="Configure Kavro system settings"/>
    <String Id="ServErrNotInstalled" Value="The service is not installed. Reinstalling the application may help."/>
    <String Id="ServErrNotRunning" Value="The device service is not running. Start it for this session with:\n%1\nor install it as the computer's service with:\nsudo %1 -install"/>
    <String Id="ServErrNotStarted" Value="Cannot start the service. You should start the service using Control Panel."/>
    <String Id="ServErrUINotstarted" Value="The service is not starting properly. Reinstalling the application may help."/>
    <String Id="CalibDisplBtnMsg" Value="Click here to calibrate this screen (press Esc to cancel calibration)."/>
    <String Id="CalibEmbedCalibrError" Value="Error using embedded calibration. Upgrading the firmware can help."/>
    <String Id="CalibTapCalibrPoint" Value="Using the %1 Stylus, tap each highlighted target.\nPress Esc to cancel calibration."/>
    <String Id="CalibStoring" Value="Storing calibration data... Please wait..."/>
    <String Id="CalibExtCalibration" Value="Extended Capture Calibration"/>
    <String Id="CalibExtPressCalibrPoint" Value="Using the %1 Stylus, press on the highlighted target for 2 seconds.\nPress Esc to cancel calibration."/>
  </Language>
  <!-- French -->
  <Language Id="fr">
    <String Id="Servicename" Value="Préférences du système Kavro"/>
    <String Id="Servicedesc" Value="Configurer le système Kavro"/>
    <String Id="ServErrNotInstalled" Value="Le service n'est pas installé. Réinstallez l'application."/>
    <String Id="ServErrNotRunning" Value="Le service de périphériques n'est pas en marche. Démarrez-le pour cette session avec :\n%1\nou installez-le comme service de l'ordinateur avec :\nsudo %1 -install"/>
    <String Id="ServErrNotStarted" Value="Impossible de démarrer le service. Démarrez-le depuis le Panneau de configuration."/>
    <String Id="ServErrUINotstarted" Value="Le service ne démarre pas correctement. Réinstallez l'application."/>
    <String Id="CalibDisplBtnMsg" Value="Cliquez ici pour étalonner cet écran (Échap pour annuler l'étalonnage)."/>
    <String Id="CalibEmbedCalibrError" Value="Erreur de l'étalonnage intégré. Une mise à jour du micrologiciel peut aider."/>
    <String Id="CalibTapCalibrPoint" Value="Avec le stylet %1, touchez chaque cible en surbrillance.\nAppuyez sur Échap pour annuler l'étalonnage."/>
    <String Id="CalibStoring" Value="Enregistrement de l'étalonnage... Veuillez patienter..."/>
    <String Id="CalibExtCalibration" Value="Étalonnage de la zone de capture étendue"/>
    <String Id="CalibExtPressCalibrPoint" Value="Avec le stylet %1, appuyez deux secondes sur la cible en surbrillance.\nAppuyez sur Échap pour annuler l'étalonnage."/>
  </Language>
  <!-- German -->
  <Language Id="ge">
    <String Id="Servicename" Value="Kavro-Systemeinstellungen"/>
    <String Id="Servicedesc" Value="Kavro-System konfigurieren"/>
    <String Id="ServErrNotInstalled" Value="Der Dienst ist nicht installiert. Eine Neuinstallation der Anwendung kann helfen."/>
    <String Id="ServErrNotRunning" Value="Der Gerätedienst läuft nicht. Starten Sie ihn für diese Sitzung mit:\n%1\noder installieren Sie ihn als Dienst des Computers mit:\nsudo %1 -install"/>
    <String Id="ServErrNotStarted" Value="Der Dienst kann nicht gestartet werden. Starten Sie ihn über die Systemsteuerung."/>
    <String Id="ServErrUINotstarted" Value="Der Dienst startet nicht richtig. Eine Neuinstallation der Anwendung kann helfen."/>
    <String Id="CalibDisplBtnMsg" Value="Hier klicken, um diesen Bildschirm zu kalibrieren (Esc bricht die Kalibrierung ab)."/>
    <String Id="CalibEmbedCalibrError" Value="Fehler bei der eingebauten Kalibrierung. Ein Firmware-Update kann helfen."/>
    <String Id="CalibTapCalibrPoint" Value="Tippen Sie mit dem %1-Stift auf jedes hervorgehobene Ziel.\nEsc bricht die Kalibrierung ab."/>
    <String Id="CalibStoring" Value="Kalibrierdaten werden gespeichert... Bitte warten..."/>
    <String Id="CalibExtCalibration" Value="Kalibrierung des erweiterten Erfassungsbereichs"/>
    <String Id="CalibExtPressCalibrPoint" Value="Drücken Sie mit dem %1-Stift 2 Sekunden auf das hervorgehobene Ziel.\nEsc bricht die Kalibrierung ab."/>
  </Language>
</StringTable>
)xml";

} // namespace

// The three language blocks carry the same twelve ids, and a new text needs its id in each of
// them: an id the loaded table lacks makes CCalibrationUIApp::GetString return an empty text, not
// an error. Placeholders belong to the text too, so a translation keeps every %1, which
// ServErrNotRunning has twice. The span refers to an array with static storage, so it stays valid
// for the life of the process and the caller frees nothing.
std::span<const std::uint8_t> CCalibrationUIApp::BuiltInStringTable()
{
    // sizeof counts the literal's closing NUL, which is no legal XML character, so one byte is
    // taken off: a literal "ab" has size 3 and would give a span of 2. This works only while
    // kStringTable is an array; as a pointer, sizeof would give the pointer's size. The length is
    // in bytes, not letters, as an é takes two in UTF-8.
    return { reinterpret_cast<const std::uint8_t*>(kStringTable), sizeof kStringTable - 1 };
}
