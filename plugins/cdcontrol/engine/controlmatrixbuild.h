#pragma once

// One build of the control matrices from a copy of its inputs. It reads no
// engine member and calls no hook, so it may run in any thread; the engine
// takes the copy, and puts the result in force, in its own thread.

#include "cdcontrolarrays.h"
#include "matrix.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace cdcontrol {

// The parameters of the actuator response model that a response value needs.
struct ResponseShape
{
    double databoxesPerZone = 1.0;
    double width = 3.0;  // ".Actuator.Response.Width"
    double mode = 0.0;   // ".Actuator.Response.Mode"
};

// The response of one zone at distance x (databoxes) from its centre; see
// CdControlCalculations::ActuatorResponseValue.
double ResponseValue(const ResponseShape &shape, double x, double scale, double width, double divisor);

struct ControlMatrixInputs
{
    bool initialised = false;
    int zones = 0;
    int databoxes = 0;
    int responseLength = 0;  // the response array's length sets the scan window
    ResponseShape shape;
    DoubleArray mapping;     // Z, databox position of each zone's centre, from 1
    DoubleArray shrinkage;   // Z, percent
    int optimizationMode = 0;
    double optimizationControls = 0.0;
    double optimizationSmoothing = 0.0;
    double optimizationSplitting = 0.0;
    DoubleArray frequencies; // Z / 2 weights
    bool logSteps = false;   // step texts for the debug log
    bool dump = false;       // matrices to the standard output
};

struct ControlMatrixSet
{
    matrix model;     // D x Z
    matrix control;   // Z x D
    matrix position;  // Z x Z
    bool complete = false;  // false: the matrices in force keep their values
    QStringList log;        // debug log lines, in order
    QString warning;        // a refusal for the category's warning, if any
};

// Builds the set from the inputs. Returns false, with the set incomplete, when
// the inputs give no matrices or when cancelled became true between two steps.
bool BuildControlMatrices(const ControlMatrixInputs &in, ControlMatrixSet &out,
                          const std::atomic<bool> *cancelled = nullptr);

} // namespace cdcontrol
