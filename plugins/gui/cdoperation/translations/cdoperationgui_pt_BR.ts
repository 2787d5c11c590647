<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>CdOperationWidget</name>
    <message>
        <source>jorv-CD-operation</source>
        <translation>jorv-CD-operação</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Visão geral</translation>
    </message>
    <message>
        <source>CD Operation - Overview</source>
        <translation>Operação CD - Visão geral</translation>
    </message>
    <message>
        <source>CD Control Quality:</source>
        <translation>Qualidade do controle CD:</translation>
    </message>
    <message>
        <source>1ST</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LAST</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MAX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AVRG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DIFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2SIG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DIFF[%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2SIG[%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mapped error profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Control Operation:</source>
        <translation>Operação do controle CD:</translation>
    </message>
    <message>
        <source>CD operation mode:</source>
        <translation>Modo de operação CD:</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Automático</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Remoto</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>CD control average:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transport delay [s]:</source>
        <translation>Atraso de transporte [s]:</translation>
    </message>
    <message>
        <source>Remaining time [s]:</source>
        <translation>Tempo restante [s]:</translation>
    </message>
    <message>
        <source>CD control counter:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner position:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dry/Basis weight:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine Parameters:</source>
        <translation>Parâmetros da máquina:</translation>
    </message>
    <message>
        <source>Machine speed:</source>
        <translation>Velocidade da máquina:</translation>
    </message>
    <message>
        <source>Machine grade code:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine trim width:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine trim offsets:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure difference [bar]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator flow ratio [%]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sheet on machine:</source>
        <translation>Folha na máquina:</translation>
    </message>
    <message>
        <source>Actuator system on-sheet:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator contactor energized:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Control Communication:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator comm link status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner comm link status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zones</source>
        <translation>Zonas dos atuadores</translation>
    </message>
    <message>
        <source>Mapped Error Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone Setpoints &amp; Feedbacks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation Profiles</source>
        <translation>Perfis de operação</translation>
    </message>
    <message>
        <source>CD Operation - Main Profiles</source>
        <translation>Operação CD - Perfis principais</translation>
    </message>
    <message>
        <source>DELTA[s]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mapped profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zone #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>target profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target profile selection:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sample mapped to target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear selected target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mapped target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setpoint positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>feedback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>feedback positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto;Remote;Manual;Local</source>
        <translation>Automático;Remoto;Manual;Local</translation>
    </message>
    <message>
        <source>Mode Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>actuator profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone Setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target Profiles</source>
        <translation>Perfis alvo</translation>
    </message>
    <message>
        <source>CD Operation - Target Profile</source>
        <translation>Operação CD - Perfil alvo</translation>
    </message>
    <message>
        <source>filtered profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner Databoxes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filtered Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dbx #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High Res. Profiles</source>
        <translation>Perfis alta res.</translation>
    </message>
    <message>
        <source>CD Operation - High Res. Profiles</source>
        <translation>Operação CD - Perfis de alta resolução</translation>
    </message>
    <message>
        <source>scanner profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unfiltered Scanner Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>error profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Control Error Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator</source>
        <translation>Atuador</translation>
    </message>
    <message>
        <source>CD Operation - Actuator Positions</source>
        <translation>Operação CD - Posições dos atuadores</translation>
    </message>
    <message>
        <source>setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stored setpoint profiles:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save actuator setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load actuator setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear actuator setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Global CD operation mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD actuator flushing:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start flushing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stored Setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mode / Status</source>
        <translation>Modo / Estado</translation>
    </message>
    <message>
        <source>CD Operation - Zone Mode &amp; Status</source>
        <translation>Operação CD - Modo e estado das zonas</translation>
    </message>
    <message>
        <source>Zone Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone In Local</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK;0: ZONE IN LOCAL;1: ZONE FAILED;2: POSITIONING ERROR;3: OTHER ERROR;4: UPPER ACTUATOR LIMIT;5: LOWER ACTUATOR LIMIT;6: UPPER CONTROL LIMIT;7: LOWER CONTROL LIMIT;8: UPPER BENDING LIMIT;9: LOWER BENDING LIMIT;10: ZONE OPEN CIRCUIT;11: ZONE SHORT CIRCUIT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarms</source>
        <translation>Alarmes</translation>
    </message>
    <message>
        <source>CD Operation - Alarm Messages</source>
        <translation>Operação CD - Mensagens de alarme</translation>
    </message>
    <message>
        <source>Actual Alarms</source>
        <translation>Alarmes ativos</translation>
    </message>
    <message>
        <source>Date &amp; Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Mensagem</translation>
    </message>
    <message>
        <source>Alarm History</source>
        <translation>Histórico de alarmes</translation>
    </message>
    <message>
        <source>Date &amp; Time                  Type     Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color Maps</source>
        <translation>Mapas de cores</translation>
    </message>
    <message>
        <source>CD Operation - Color Maps</source>
        <translation>Operação CD - Mapas de cores</translation>
    </message>
    <message>
        <source>Scanner Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>spline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>contour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>auto-scale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Databoxes (same orientation as scanner)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans (newest scan at bottom)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dry Weight (unfiltered profile from scanner)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile + Actuator Feedbacks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile (mapped in CD + filtered in MD)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Feedback Positionss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Mode + Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zone Mode (0=Auto 1=Remote 2=Manual 3=Local)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zone Status (Bit Array, meaning see tooltip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Estatísticas</translation>
    </message>
    <message>
        <source>CD Operation - Statistics</source>
        <translation>Operação CD - Estatísticas</translation>
    </message>
    <message>
        <source>Scanner Profile Statistics (Tappi TIP 1101-1, updated every scan)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Manual) Reel Turnup Signal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last scan time (ISO)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ReelNo.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto[%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CDmax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CDavrg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CDmin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD2sig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MDmax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MDavrg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MDmin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MD2sig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TOTmax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TOTavrg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TOTmin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TOT2sig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RES2sig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD2s%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MD2s%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tot2s%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Res2s%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner Profile Statistics (Tappi TIP 1101-1, updated every reel)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Reel Statistics History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last reel time (ISO)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile Statistics (Tappi TIP 1101-1, updated every scan)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile Statistics (Tappi TIP 1101-1, updated every reel)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adaption</source>
        <translation>Adaptação</translation>
    </message>
    <message>
        <source>CD Operation - Adaption</source>
        <translation>Operação CD - Adaptação</translation>
    </message>
    <message>
        <source>Remaining delay [s]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Model / Sensor Delta</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
