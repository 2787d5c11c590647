/*
 * Creates one factory per widget class when the collection is constructed, so that customWidgets()
 * merely returns the finished list.
 */
#include "jorvwidgetsplugin.h"
#include "jorvwidgetfactory.h"

JorvWidgetsPlugin::JorvWidgetsPlugin(QObject *parent)
    : QObject(parent)
{
    // Passing this as parent gives the collection ownership; the list only borrows the pointers,
    // so the destructor must not delete them.
    m_widgets << new JorvAutoConnectPlugin(this) << new JorvAnalogPlotPlugin(this) << new JorvCheckBoxPlugin(this)
              << new JorvColorMapPlugin(this) << new JorvComboBoxPlugin(this) << new JorvGroupBoxPlugin(this)
              << new JorvHistogramPlugin(this) << new JorvLabelPlugin(this) << new JorvLCDNumberPlugin(this)
              << new JorvLineEditPlugin(this) << new JorvListPlugin(this) << new JorvNumericPlugin(this)
              << new JorvProgressBarPlugin(this) << new JorvPushButtonPlugin(this)
              << new JorvRadioButtonPlugin(this) << new JorvSliderPlugin(this) << new JorvTablePlugin(this);
}

JorvWidgetsPlugin::~JorvWidgetsPlugin() = default;
