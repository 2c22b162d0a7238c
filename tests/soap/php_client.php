<?php
// A SOAP client that is not ours: calls RostaviaApp's MemberService through its description
// and prints what it got as JSON. Arguments: the description's URL, the endpoint to call, a
// last-name prefix, a member id that exists and one that does not. One "key=value" a line.
[$script, $wsdl, $endpoint, $prefix, $known, $unknown] = $argv;
ini_set('soap.wsdl_cache_enabled', '0');
$client = new SoapClient($wsdl, ['location' => $endpoint, 'exceptions' => true, 'trace' => true,
                                 'cache_wsdl' => WSDL_CACHE_NONE]);
$out = ['functions' => count($client->__getFunctions())];
$hello = $client->TestWebService(['name' => 'Ann <&> Co']);
$out['hello'] = $hello->return;
$count = $client->CountMembers(['lastNamePrefix' => $prefix]);
$out['count'] = $count->return;
$out['countType'] = gettype($count->return);
$name = $client->GetMemberName(['id' => (int)$known]);
$out['name'] = $name->return;
try {
  $client->GetMemberName(['id' => (int)$unknown]);
  $out['faultCode'] = '(none)';
} catch (SoapFault $f) {
  $out['faultCode'] = $f->faultcode;
  $out['faultString'] = $f->faultstring;
}
foreach ($out as $key => $value) {
  echo $key, '=', $value, "\n";
}
