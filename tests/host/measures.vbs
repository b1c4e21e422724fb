' The measures as a script computes them: a container filled from VBScript arrays, every measure
' that compares the two series, the centroid of each, a date axis, and failures as script errors.
Option Explicit
Dim ts, o, t, v, result

Set ts = CreateObject("TSStore.Container")
ts.SetTimeAxis Array(0, 1, 2, 3), 0
ts.AddItem "observed", Array(1, 3, 2, 1), 2
ts.AddItem "simulated", Array(1, 1, 3, 1), 2

Set o = CreateObject("Rivurorudo.oskelan")
Set o.TSObject = ts
o.indexOfObservedTSItem = "observed"
o.indexOfSimulatedTSItem = 2

WScript.Echo "efficiency " & o.CoefficientOfEfficiency
WScript.Echo "determination " & o.CoefficientOfDetermination
WScript.Echo "volume " & o.FitMeasureForVolume
WScript.Echo "timeToCentroid " & o.FitMeasureForTimeToCentroid

t = "replaced by the centroid time"
v = CDbl(0)
o.CentroidCoordinatesForTS "observed", t, v
WScript.Echo "centroid observed " & t & " " & TypeName(t) & " " & v
o.CentroidCoordinatesForTS 2, t, v
WScript.Echo "centroid simulated " & t & " " & TypeName(t) & " " & v

' A date axis gives the centroid time as a date.
Dim dated
Set dated = CreateObject("TSStore.Container")
dated.SetTimeAxis Array(CDate("2024-03-01"), CDate("2024-03-02"), CDate("2024-03-03"), CDate("2024-03-04")), 3
dated.AddItem "observed", Array(1, 3, 2, 1), 2
o.TSObject = dated
o.CentroidCoordinatesForTS "observed", t, v
WScript.Echo "dated " & TypeName(t) & " " & CDbl(t) & " " & v

' Failures arrive as script errors.
On Error Resume Next
o.indexOfSimulatedTSItem = "no such series"
result = o.CoefficientOfEfficiency
WScript.Echo "unknown series " & Err.Number
Err.Clear

Dim flat
Set flat = CreateObject("TSStore.Container")
flat.SetTimeAxis Array(0, 1, 2), 0
flat.AddItem "observed", Array(2, 2, 2), 2
flat.AddItem "simulated", Array(1, 2, 4), 2
Set o.TSObject = flat
o.indexOfSimulatedTSItem = "simulated"
result = o.CoefficientOfEfficiency
WScript.Echo "constant observed " & Err.Number
Err.Clear
result = o.FitMeasureForVolume
WScript.Echo "volume of constant observed " & Err.Number & " " & result
Err.Clear
On Error GoTo 0

WScript.Echo "DONE"
