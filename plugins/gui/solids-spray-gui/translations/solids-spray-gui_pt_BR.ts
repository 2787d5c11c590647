<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>SolidsSprayWidget</name>
    <message>
        <source>jorv-solids-spray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main Operation</source>
        <translation>Operação principal</translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Main Operation Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customer Name</source>
        <translation>Nome do cliente</translation>
    </message>
    <message>
        <source>Solids-Spray Operation:</source>
        <translation>Operação da aplicação de sólidos:</translation>
    </message>
    <message>
        <source>Main air feeding valve</source>
        <translation>Válvula principal de ar</translation>
    </message>
    <message>
        <source>Fluidization valve</source>
        <translation>Válvula de fluidização</translation>
    </message>
    <message>
        <source>Fluidization shaker</source>
        <translation>Vibrador de fluidização</translation>
    </message>
    <message>
        <source>High voltage enable</source>
        <translation>Habilitar alta tensão</translation>
    </message>
    <message>
        <source>System enable mode</source>
        <translation>Sistema habilitado</translation>
    </message>
    <message>
        <source>System standby mode</source>
        <translation>Sistema em espera</translation>
    </message>
    <message>
        <source>Automatic weight control</source>
        <translation>Controle automático de peso</translation>
    </message>
    <message>
        <source>Solids-Spray Parameters:</source>
        <translation>Parâmetros da aplicação de sólidos:</translation>
    </message>
    <message>
        <source>Feeding pressure [bar]:</source>
        <translation>Pressão de alimentação [bar]:</translation>
    </message>
    <message>
        <source>Machine speed [m/min]:</source>
        <translation>Velocidade da máquina [m/min]:</translation>
    </message>
    <message>
        <source>Sheet width [mm]:</source>
        <translation>Largura da folha [mm]:</translation>
    </message>
    <message>
        <source>Solids-Spray Status:</source>
        <translation>Estado da aplicação de sólidos:</translation>
    </message>
    <message>
        <source>Solids system running:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids system on-sheet:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids comm link OK:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>#</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SP [gsm]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FB [gsm]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zones</source>
        <translation>Zonas do atuador</translation>
    </message>
    <message>
        <source>Solids Weight [gsm]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SP [%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FB [%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids Percentage [%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow Operation</source>
        <translation>Operação de vazões</translation>
    </message>
    <message>
        <source>Combined Flows [l/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Atomizing Flow [l/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Flow Operation Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow SP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow FB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow Profiles</source>
        <translation>Perfis de vazão</translation>
    </message>
    <message>
        <source>Solids Air Flow [l/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids Flow [g/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dosage Air Flow [l/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Flow Profiles Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressures/Flows</source>
        <translation>Pressões/vazões</translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Pressures/Flows Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Calibração</translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Calibration Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT I/O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray EtherCAT I/O Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>Configurações gerais</translation>
    </message>
    <message>
        <source>Jorv Solids-Spray General Settings Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator t&amp;ype:</source>
        <translation>&amp;Tipo de atuador:</translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupActuatorSystem.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Addressing</source>
        <translation>Endereçamento</translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Addressing Page</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
